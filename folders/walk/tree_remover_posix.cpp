// Every name below the folder is opened with O_NOFOLLOW and removed with unlinkat on the
// descriptor of the directory that was actually opened, so a directory swapped for a link while
// it is being emptied can never lead the removal outside the folder: the swapped name fails to
// open as a directory and is then handled as whatever it has become (a link is removed as a
// link). A directory on another mounted file system is never entered: the mount point stays,
// and so does every directory above it.
#include "folders/walk/tree_remover_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "folders/walk/boundary.h"
#include "folders/walk/walk_error.h"

namespace fs = std::filesystem;

namespace vireska::detail {
namespace {

bool no_longer_directory(int dir_fd, const char* name) {
    const int type = type_at(dir_fd, name);
    return type > DT_UNKNOWN && type != DT_DIR;
}

}  // namespace

TreeRemover::TreeRemover(const Removal& removal, int folder_fd, const fs::path& folder_path,
                         std::size_t reserved)
    : removal_(removal),
      folder_fd_(folder_fd),
      folder_path_(folder_path),
      reserved_(reserved),
      allowance_(reserved) {}

TreeRemover::~TreeRemover() {
    for (Level& level : levels_) {
        if (level.stream != nullptr) ::closedir(level.stream);
    }
    pool().give(allowance_ - reserved_);
}

TreeRemover::Start TreeRemover::remove(const char* name) {
    switch (enter(folder_fd_, name)) {
        case Entered::entered:
            return run() ? Start::removed : Start::failed;
        case Entered::nothing_to_enter:
            return Start::removed;
        case Entered::not_a_directory:
            return Start::not_a_directory;
        case Entered::failed:
            break;
    }
    return Start::failed;
}

void TreeRemover::fail(int result, const fs::path& path) {
    failure_ = FsFailure{system_error_code(-result), path};
}

// The path through the first `count` levels, then `entry`; built only for a failure.
fs::path TreeRemover::path_through(std::size_t count, const char* entry) const {
    fs::path path = folder_path_;
    for (std::size_t i = 0; i < count; ++i) path /= levels_[i].name;
    if (entry != nullptr) path /= entry;
    return path;
}

bool TreeRemover::cancelled() const {
    return removal_.stopped.load(std::memory_order_relaxed);
}

// Opens the directory `name` in `dir_fd` within this remover's share of the budget: one more
// descriptor from the pool if it has any, else this remover's own oldest open level is closed
// first. That is never the deepest level, from which the walk goes on: a remover holding all it
// may has at least two levels open. With `expected`, the directory is one closed before and
// must still be that one (see OpenDirectories::reopen_checked).
int TreeRemover::open_directory(int dir_fd, const char* name, const DirIdentity* expected) {
    if (open_ == allowance_) {
        if (pool().take(1)) {
            ++allowance_;
        } else if (const int closed = close_oldest_level(); closed < 0) {
            return closed;
        }
    }
    // The rest of the program may have used up the process's descriptors: fewer levels, once.
    const auto fewer_levels = [this](int failed) {
        return open_ >= 2 ? close_oldest_level() : failed;
    };
    const int fd = expected != nullptr
                       ? OpenDirectories::reopen_checked(dir_fd, name, *expected, fewer_levels)
                       : OpenDirectories::open_at(dir_fd, name, fewer_levels);
    if (fd >= 0) {
        ++open_;
        return fd;
    }
    settle();
    return fd;
}

void TreeRemover::close_descriptor(int fd) {
    ::close(fd);
    --open_;
    settle();
}

// Closes the oldest open level, recording its identity for the way back up through "..".
int TreeRemover::close_oldest_level() {
    Level& oldest = levels_[first_open_];
    const int closed = OpenDirectories::close_keeping_identity(oldest.stream, oldest.identity);
    if (closed < 0) return closed;
    oldest.stream = nullptr;
    --open_;
    ++first_open_;
    return 0;
}

void TreeRemover::close_level(Level& level) {
    ::closedir(level.stream);
    level.stream = nullptr;
    --open_;
}

// Gives back to the pool whatever this remover holds beyond its reserve and its open levels.
void TreeRemover::settle() {
    const std::size_t keep = std::max(reserved_, open_);
    if (allowance_ > keep) {
        pool().give(allowance_ - keep);
        allowance_ = keep;
    }
}

// True, with `fd` closed and the mount point kept, when the directory just opened as `name`
// below the deepest level lies on another file system than the folder, or when that cannot be
// told: a directory of an unknown mount is kept as if it were another.
bool TreeRemover::is_other_mount(int fd, const char* name) {
    DirIdentity identity;
    int error = 0;
    MountAnswer answer = MountAnswer::unknown;
    try {
        answer = removal_.folder_mount.answer(fd, identity, error);
    } catch (...) {
        close_descriptor(fd);
        throw;
    }
    if (answer == MountAnswer::same) return false;
    close_descriptor(fd);
    const fs::path mount_point = path_through(levels_.size(), name);
    keep_mount(answer == MountAnswer::other
                   ? mount_point_failure(mount_point)
                   : unchecked_mount_failure(mount_point, system_error_code(error)));
    return true;
}

// A mount point met below the deepest level stays, and so does every level above it; the
// first one met is reported.
void TreeRemover::keep_mount(FsFailure mount) {
    if (!kept_mount_) kept_mount_ = std::move(mount);
    for (Level& level : levels_) level.holds_mount = true;
}

// Enters a directory just opened and reads its entries.
bool TreeRemover::push(int fd, std::string name) {
    DIR* stream = ::fdopendir(fd);
    if (stream == nullptr) {
        const int error = -errno;
        close_descriptor(fd);
        fail(error, path_through(levels_.size(), name.c_str()));
        return false;
    }
    Level* level = nullptr;
    try {
        level = &levels_.emplace_back();
    } catch (...) {
        ::closedir(stream);
        --open_;
        settle();
        throw;
    }
    level->stream = stream;
    level->name = std::move(name);
    return read_level(*level);
}

// Opens the directory `name` of `dir_fd` (the deepest level, or the folder) and enters it. A
// name gone already, or a mount point kept, is nothing to enter; a name that no longer holds a
// directory (it was swapped) is for the caller to handle as what it is now.
TreeRemover::Entered TreeRemover::enter(int dir_fd, const char* name) {
    const int fd = open_directory(dir_fd, name);
    if (fd == -ENOENT) return Entered::nothing_to_enter;  // gone already
    if (fd < 0) {
        if (no_longer_directory(dir_fd, name)) return Entered::not_a_directory;
        fail(fd, path_through(levels_.size(), name));
        return Entered::failed;
    }
    if (is_other_mount(fd, name)) return Entered::nothing_to_enter;
    return push(fd, name) ? Entered::entered : Entered::failed;
}

// Reads the deepest level's entries afresh, those not listed as directories first.
bool TreeRemover::read_level(Level& level) {
    level.next = 0;
    if (const int read = level.listing.read(level.stream); read < 0) {
        fail(read, path_through(levels_.size()));
        return false;
    }
    level.files = level.listing.sort_files_first();
    level.unhandled = true;
    return true;
}

// The descriptor of the directory holding the deepest level, opened again through ".." if it
// was closed; negative after recording a failure.
int TreeRemover::parent_fd() {
    const std::size_t depth = levels_.size() - 1;
    if (depth == 0) return folder_fd_;
    Level& parent = levels_[depth - 1];
    if (parent.stream != nullptr) return ::dirfd(parent.stream);

    // A descriptor that fails the check is closed before the failure is recorded, which
    // allocates.
    const int fd = open_directory(::dirfd(levels_[depth].stream), "..", &parent.identity);
    if (fd == kNotTheSameDirectory) {
        // The tree was moved while we were inside it; do not guess where we are.
        failure_ = FsFailure{make_error_code(WalkError::moved), path_through(depth)};
        return fd;
    }
    if (fd < 0) {
        fail(fd, path_through(depth));
        return fd;
    }
    parent.stream = ::fdopendir(fd);
    if (parent.stream == nullptr) {
        const int error = -errno;
        close_descriptor(fd);
        fail(error, path_through(depth));
        return error;
    }
    --first_open_;
    return fd;
}

// Runs until the first level pushed has been removed, or the first failure.
bool TreeRemover::run() {
    while (!levels_.empty()) {
        if (cancelled()) return false;
        const std::size_t depth = levels_.size() - 1;
        Level& level = levels_[depth];
        if (level.unhandled) {
            level.unhandled = false;
            if (!handle_listing(level)) return false;
            continue;
        }
        if (level.next == level.listing.entries.size()) {
            if (!remove_finished_level()) return false;
            continue;
        }
        // Only directories are left in the listing. Entering one moves the levels: `level` and
        // the name are not used after this.
        const InodeListing::Entry& entry = level.listing.entries[level.next++];
        if (!descend(::dirfd(level.stream), level.listing.name(entry))) return false;
    }
    return true;
}

bool TreeRemover::descend(int dir_fd, const char* name) {
    switch (enter(dir_fd, name)) {
        case Entered::entered:
        case Entered::nothing_to_enter:
            return true;
        case Entered::failed:
            return false;
        case Entered::not_a_directory:
            break;
    }
    // Swapped for a link or a file since it was listed: remove the name as it is now.
    if (::unlinkat(dir_fd, name, 0) == 0 || errno == ENOENT) return true;
    const int error = -errno;
    fail(error, path_through(levels_.size(), name));
    return false;
}

// Every listed entry of the deepest level is gone: remove the level from its parent. If entries
// appeared meanwhile (or the file system skipped some), it is read again, a bounded number of
// times. A level that holds a mount point stays; its parent is opened again all the same, for
// the walk to go on with the parent's next entry.
bool TreeRemover::remove_finished_level() {
    const std::size_t depth = levels_.size() - 1;
    const int parent = parent_fd();
    if (parent < 0) return false;
    Level& level = levels_[depth];
    if (!level.holds_mount && ::unlinkat(parent, level.name.c_str(), AT_REMOVEDIR) != 0 &&
        errno != ENOENT) {
        const int error = -errno;
        if ((error == -ENOTEMPTY || error == -EEXIST) && level.rereads < 2) {
            ++level.rereads;
            return read_level(level);
        }
        fail(error, path_through(depth + 1));
        return false;
    }
    close_level(level);
    levels_.pop_back();
    settle();
    return true;
}

}  // namespace vireska::detail
