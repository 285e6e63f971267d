#include "folders/walk/open_directories_posix.h"

#include <sys/stat.h>
#include <unistd.h>

#include "folders/walk/check_calls_posix.h"

namespace vireska::detail {

int identity_of(int fd, DirIdentity& identity) {
    struct stat status;
    if (check_calls().fstat(fd, &status) != 0) return -errno;
    identity = {status.st_dev, status.st_ino};
    return 0;
}

OpenDirectories::OpenDirectories(std::size_t most)
    : budget_(descriptor_budget(most)), pool_(budget_) {}

int OpenDirectories::open_at(int dir_fd, const char* name) {
    const int fd = ::openat(dir_fd, name, kDirectoryFlags);
    return fd >= 0 ? fd : -errno;
}

int OpenDirectories::check_identity(int fd, const DirIdentity& identity) {
    // A failed open passes through with its -errno, and there is nothing to close.
    if (fd < 0) return fd;
    DirIdentity found;
    const int read = identity_of(fd, found);
    if (read == 0 && found == identity) return fd;
    ::close(fd);
    // `read` already holds any fstat error, so close cannot overwrite it; 0 here means the
    // identities differed.
    return read < 0 ? read : kNotTheSameDirectory;
}

int OpenDirectories::close_keeping_identity(DIR* stream, DirIdentity& identity) {
    // Must come before closedir, which also closes the stream's descriptor.
    const int read = identity_of(::dirfd(stream), identity);
    if (read < 0) return read;
    ::closedir(stream);
    return 0;
}

}  // namespace vireska::detail
