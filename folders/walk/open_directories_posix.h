#pragma once

// Internal to the folders library, posix: what both walks do with directory descriptors. Every
// directory below the start is opened relative to its parent and never through a link, all the
// descriptors of one walk come from one budget, running out of descriptors makes room once, and
// a directory closed to save descriptors is opened again only once it has been checked to be
// the one that was left.
//
// The functions here return a descriptor (or 0) on success and -errno on failure.

#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>
#include <compare>
#include <cstddef>
#include <system_error>

#include "folders/walk/descriptor_budget_posix.h"
#include "folders/walk/directory_calls_posix.h"

namespace vireska::detail {

// An errno as the error of an FsFailure, once the path it failed on is known.
inline std::error_code system_error_code(int errno_value) {
    return {errno_value, std::system_category()};
}

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Which directory a descriptor leads to, whatever name it was opened by.
struct DirIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const DirIdentity&) const = default;
};

int identity_of(int fd, DirIdentity& identity);

inline bool is_dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// True for a result saying the process, or the system, has no descriptor left.
inline bool out_of_descriptors(int result) {
    return result == -EMFILE || result == -ENFILE;
}

// What reopen_checked gives when the name now leads to another directory. errno values stay
// below 4096 (the kernel's MAX_ERRNO), so no failure of the system reads as this.
constexpr int kNotTheSameDirectory = -4096;

// Calls `visit(entry)` for every entry of the stream from where it stands, "." and ".." left
// out; 0 once it is read to the end, else -errno.
template <class Visit>
int read_entries(DIR* stream, Visit&& visit) {
    const auto next_entry = directory_calls().readdir;
    for (;;) {
        errno = 0;
        const dirent* const entry = next_entry(stream);
        if (entry == nullptr) return -errno;
        if (is_dot_or_dot_dot(entry->d_name)) continue;
        visit(*entry);
    }
}

// The directory descriptors of one walk: the budget they come from, and how they are opened,
// opened again and closed. How many stay open and which are closed first is each walk's own:
// the measuring walk shares its open directories among threads and closes the least recently
// used, the remover keeps a stack of levels per thread and closes its oldest.
class OpenDirectories {
  public:
    // A budget of descriptor_budget(most), the share of RLIMIT_NOFILE one walk may hold.
    explicit OpenDirectories(std::size_t most);
    OpenDirectories(const OpenDirectories&) = delete;
    OpenDirectories& operator=(const OpenDirectories&) = delete;

    std::size_t budget() const { return budget_; }
    // The part of the budget no thread holds yet, for walks whose threads take their share.
    DescriptorPool& pool() { return pool_; }

    // `open()`, a descriptor or -errno, tried once more when the process was out of
    // descriptors: `make_room(result)` then closes something and gives 0 to try again, or the
    // result to give up with.
    template <class Open, class MakeRoom>
    static int open_making_room(Open&& open, MakeRoom&& make_room) {
        const int fd = open();
        if (!out_of_descriptors(fd)) return fd;
        const int room = make_room(fd);
        return room == 0 ? open() : room;
    }

    // The directory `name` of `dir_fd`, never through a link.
    static int open_at(int dir_fd, const char* name);
    template <class MakeRoom>
    static int open_at(int dir_fd, const char* name, MakeRoom&& make_room) {
        return open_making_room([&] { return open_at(dir_fd, name); }, make_room);
    }

    // The directory `name` of `parent_fd` (".." for the one above it) opened again, provided it
    // is still `identity`: else it is closed again and the result is kNotTheSameDirectory.
    template <class MakeRoom>
    static int reopen_checked(int parent_fd, const char* name, const DirIdentity& identity,
                              MakeRoom&& make_room) {
        return check_identity(open_at(parent_fd, name, make_room), identity);
    }

    // Closes a stream, recording first which directory it is for reopen_checked; 0, or -errno
    // with the stream left open.
    static int close_keeping_identity(DIR* stream, DirIdentity& identity);

  private:
    static int check_identity(int fd, const DirIdentity& identity);

    const std::size_t budget_;
    DescriptorPool pool_;
};

}  // namespace vireska::detail
