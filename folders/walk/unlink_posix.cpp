#include "folders/walk/unlink_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "folders/walk/check_calls_posix.h"
#include "folders/walk/open_directories_posix.h"

namespace vireska::detail {

int type_at(int dir_fd, const char* name) {
    struct stat st;
    if (check_calls().fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return -errno;
    return static_cast<unsigned char>(IFTODT(st.st_mode));
}

int InodeListing::read(DIR* stream) {
    names.clear();
    entries.clear();
    ::rewinddir(stream);
    return read_entries(stream, [this](const dirent& entry) {
        entries.push_back({names.size(), entry.d_ino, entry.d_type});
        names.append(entry.d_name);
        names.push_back('\0');
    });
}

// Each group is in inode order: unlinking in inode order touches the inode table block by block
// instead of at random, which is markedly cheaper on large directories; rm does the same.
std::size_t InodeListing::sort_files_first() {
    const auto key = [](const Entry& entry) {
        return std::pair(entry.type == DT_DIR, entry.inode);
    };
    std::sort(entries.begin(), entries.end(),
              [&](const Entry& a, const Entry& b) { return key(a) < key(b); });
    return static_cast<std::size_t>(
        std::partition_point(entries.begin(), entries.end(),
                             [](const Entry& entry) { return entry.type != DT_DIR; }) -
        entries.begin());
}

void InodeListing::drop_removed(std::size_t files) {
    const auto end = entries.begin() + static_cast<std::ptrdiff_t>(files);
    entries.erase(std::remove_if(entries.begin(), end,
                                 [](const Entry& entry) { return entry.type != DT_DIR; }),
                  end);
}

int unlink_unless_directory(int dir_fd, const char* name, unsigned char listed_type) {
    int type = listed_type;
    if (type == DT_UNKNOWN) {
        type = type_at(dir_fd, name);
        if (type < 0) return type == -ENOENT ? kUnlinked : type;
    }
    if (type == DT_DIR) return kLeftDirectory;
    if (::unlinkat(dir_fd, name, 0) == 0 || errno == ENOENT) return kUnlinked;
    const int error = errno;
    // Listed as something else but a directory now: the walk enters it.
    if ((error == EISDIR || error == EPERM) && type_at(dir_fd, name) == DT_DIR) {
        return kLeftDirectory;
    }
    return -error;
}

}  // namespace vireska::detail
