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
#include <mutex>
#include <new>
#include <utility>

#include "folders/walk/boundary.h"
#include "folders/walk/walk_error.h"

namespace fs = std::filesystem;

namespace vireska::detail {
namespace {

bool no_longer_directory(int dir_fd, const char* name) {
    const unsigned char type = type_at(dir_fd, name);
    return type != DT_UNKNOWN && type != DT_DIR;
}

bool out_of_descriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

// Files are handed out a few at a time when two threads share a directory, so they seldom meet
// on one counter, yet neither is left alone long at its end.
constexpr std::size_t kFilesPerTake = 4;

// The first of a directory's files that could not be removed. Two threads failing at about the
// same time each stop, but only the first is reported.
struct FirstFailure {
    std::atomic<bool> claimed{false};
    int error = 0;
    std::size_t index = 0;

    void record(int failed_with, std::size_t failed_index) {
        if (claimed.exchange(true)) return;
        error = failed_with;
        index = failed_index;
    }
};

// Unlinks the first `files` entries of the listing, marking those found to be directories, on
// this thread and, with `pair`, one helper too. False at the first failure, recorded in
// `failure`, or once the removal is stopped.
bool unlink_files(int dir_fd, Listing& listing, std::size_t files, HelperThreads* pair,
                  const std::atomic<bool>& stopped, FirstFailure& failure) {
    auto unlink_one = [&](std::size_t i) {
        if (stopped.load(std::memory_order_relaxed)) return false;
        Listing::Entry& entry = listing.entries[i];
        switch (unlink_unless_directory(dir_fd, listing.name(entry), entry.type)) {
            case Unlinked::removed:
                return true;
            case Unlinked::directory:
                entry.type = DT_DIR;  // for the walk to enter
                return true;
            case Unlinked::failed:
                failure.record(errno, i);
                return false;
        }
        return false;
    };
    if (pair != nullptr) return pair->for_each(files, kFilesPerTake, unlink_one, 1);
    for (std::size_t i = 0; i < files; ++i) {
        if (!unlink_one(i)) return false;
    }
    return true;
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
    removal_.pool.give(allowance_ - reserved_);
}

TreeRemover::Start TreeRemover::remove(const char* name) {
    const int fd = open_directory(folder_fd_, name);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return Start::removed;  // gone already
        if (no_longer_directory(folder_fd_, name)) return Start::not_a_directory;
        fail(error, folder_path_ / name);
        return Start::failed;
    }
    if (is_other_mount(fd, name)) return Start::removed;
    if (!push(fd, name)) return Start::failed;
    return run() ? Start::removed : Start::failed;
}

void TreeRemover::fail(int error, const fs::path& path) {
    failure_ = FsFailure{system_error_code(error), path};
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
// may has at least two levels open. -1 with errno set on failure.
int TreeRemover::open_directory(int dir_fd, const char* name) {
    if (open_ == allowance_) {
        if (removal_.pool.take(1)) {
            ++allowance_;
        } else if (!close_oldest_level()) {
            return -1;
        }
    }
    int fd = ::openat(dir_fd, name, kDirectoryFlags);
    // The rest of the program may have used up the process's descriptors: fewer levels, once.
    if (fd < 0 && out_of_descriptors(errno) && open_ >= 2) {
        if (!close_oldest_level()) return -1;
        fd = ::openat(dir_fd, name, kDirectoryFlags);
    }
    if (fd >= 0) {
        ++open_;
        return fd;
    }
    const int error = errno;
    settle();
    errno = error;
    return -1;
}

void TreeRemover::close_descriptor(int fd) {
    ::close(fd);
    --open_;
    settle();
}

// Closes the oldest open level, recording its identity for the way back up through "..".
bool TreeRemover::close_oldest_level() {
    Level& oldest = levels_[first_open_];
    struct stat st;
    if (::fstat(::dirfd(oldest.stream), &st) != 0) return false;
    oldest.device = st.st_dev;
    oldest.inode = st.st_ino;
    close_level(oldest);
    ++first_open_;
    return true;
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
        removal_.pool.give(allowance_ - keep);
        allowance_ = keep;
    }
}

// True, with `fd` closed and the mount point kept, when the directory just opened as `name`
// below the deepest level lies on another file system than the folder.
bool TreeRemover::is_other_mount(int fd, const char* name) {
    MountKey mount;
    dev_t device;
    ino_t inode;
    bool known = false;
    try {
        known = mount_key_of(fd, mount, device, inode);
    } catch (...) {
        close_descriptor(fd);
        throw;
    }
    if (!known || mount.same_mount(removal_.folder_mount)) return false;
    close_descriptor(fd);
    if (!kept_mount_) kept_mount_ = mount_point_failure(path_through(levels_.size(), name));
    for (Level& level : levels_) level.holds_mount = true;
    return true;
}

// Enters a directory just opened and reads its entries.
bool TreeRemover::push(int fd, std::string name) {
    DIR* stream = ::fdopendir(fd);
    if (stream == nullptr) {
        const int error = errno;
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

// Reads the deepest level's entries afresh, those not listed as directories first.
bool TreeRemover::read_level(Level& level) {
    level.next = 0;
    if (!level.listing.read(level.stream)) {
        fail(errno, path_through(levels_.size()));
        return false;
    }
    level.files = level.listing.sort_files_first();
    level.unhandled = true;
    return true;
}

// Removes the deepest level's files, and its subdirectories too when they can be shared. What
// is left in the listing are the directories for the walk to enter.
bool TreeRemover::handle_listing(Level& level) {
    const std::size_t subdirectories = level.listing.entries.size() - level.files;
    if (removal_.helpers != nullptr && subdirectories > 0 &&
        (level.files > 0 || subdirectories > 1)) {
        switch (share_subdirectories(level)) {
            case Shared::failed:
                return false;
            case Shared::done:
                return true;
            case Shared::declined:
                break;
        }
    }
    return remove_files(level);
}

bool TreeRemover::remove_files(Level& level) {
    Listing& listing = level.listing;
    FirstFailure failure;
    if (!unlink_files(::dirfd(level.stream), listing, level.files, pair_for(level.files),
                      removal_.stopped, failure)) {
        if (failure.claimed) {
            fail(failure.error,
                 path_through(levels_.size(), listing.name(listing.entries[failure.index])));
        }
        return false;
    }
    listing.drop_removed(level.files);
    level.files = 0;
    return true;
}

// The helpers that may join in unlinking a directory's `files`: the pool's when the directory
// holds enough files for two threads to gain.
HelperThreads* TreeRemover::pair_for(std::size_t files) const {
    return files >= removal_.paired_from ? removal_.helpers : nullptr;
}

// Hands out every subdirectory of the deepest level, each to be removed with everything below
// it by one thread, and unlinks the level's files meanwhile, as one more share of the work that
// one thread takes whole. Each thread taking part draws its least from the budget; `declined`
// when the budget has not that much for this thread and one more, for this thread to do it all
// itself. Levels above this one are closed first when the pool is short, so that a deep chain
// above does not keep the threads out. The first failure is recorded as this remover's; a mount
// point kept below keeps this level and those above it in place.
TreeRemover::Shared TreeRemover::share_subdirectories(Level& level) {
    Listing& listing = level.listing;
    const std::size_t files = level.files;
    const std::size_t has_files = files > 0 ? 1 : 0;
    const std::size_t shares = listing.entries.size() - files + has_files;
    const std::size_t wanted = std::min<std::size_t>(shares, removal_.threads);
    while (removal_.pool.available() < kLeastPerThread * wanted &&
           first_open_ + 1 < levels_.size() && close_oldest_level()) {
        settle();
    }
    if (removal_.pool.available() < 2 * kLeastPerThread || !removal_.pool.take(kLeastPerThread)) {
        return Shared::declined;
    }
    const Reserved reserved(removal_.pool, kLeastPerThread);

    const std::size_t depth = levels_.size() - 1;
    const int dir_fd = ::dirfd(level.stream);
    const fs::path path = path_through(depth + 1);
    std::atomic<bool> out_of_memory{false};
    std::mutex found_mutex;
    std::optional<FsFailure> first_failure;
    std::optional<FsFailure> first_mount;
    const auto found = [&](std::optional<FsFailure> failure, std::optional<FsFailure> mount) {
        const bool failed = failure.has_value();
        if (failed || mount) {
            std::lock_guard lock(found_mutex);
            if (!first_mount) first_mount = std::move(mount);
            if (failed && !first_failure) first_failure = std::move(failure);
        }
        if (failed) removal_.stopped = true;
        return !failed;
    };
    const auto remove_files_here = [&] {
        FirstFailure failure;
        if (unlink_files(dir_fd, listing, files, pair_for(files), removal_.stopped, failure)) {
            return true;
        }
        if (!failure.claimed) return false;  // stopped by another's failure
        return found(FsFailure{system_error_code(failure.error),
                               path / listing.name(listing.entries[failure.index])},
                     std::nullopt);
    };
    const auto remove_subdirectory = [&](const char* name) {
        TreeRemover subtree(removal_, dir_fd, path, kLeastPerThread);
        const Start start = subtree.remove(name);
        std::optional<FsFailure> failure;
        if (start == Start::failed) failure = subtree.failure();
        // Swapped for something else since it was listed: removed as what it is now. A
        // directory again stays for the level's next reading.
        if (start == Start::not_a_directory &&
            unlink_unless_directory(dir_fd, name, DT_UNKNOWN) == Unlinked::failed) {
            failure = FsFailure{system_error_code(errno), path / name};
        }
        if (start == Start::failed && !failure) return false;  // stopped by another's failure
        return found(std::move(failure), subtree.kept_mount());
    };
    // Runs on helpers, which have nowhere to take an exception: running out of memory stops
    // every thread and becomes the folder's error line.
    auto remove_share = [&](std::size_t i) {
        try {
            if (i < has_files) return remove_files_here();
            return remove_subdirectory(listing.name(listing.entries[files + i - has_files]));
        } catch (const std::bad_alloc&) {
            out_of_memory = true;
            removal_.stopped = true;
            return false;
        }
    };
    const bool removed =
        removal_.helpers->for_each(shares, 1, remove_share, static_cast<unsigned>(wanted - 1),
                                   JoiningCost{&removal_.pool, kLeastPerThread});
    if (first_mount) {
        if (!kept_mount_) kept_mount_ = first_mount;
        for (Level& each : levels_) each.holds_mount = true;
    }
    if (!removed) {
        // Without a failure of its own, the removal was stopped by one reported elsewhere.
        if (first_failure) {
            failure_ = first_failure;
        } else if (out_of_memory) {
            failure_ = FsFailure{system_error_code(ENOMEM), path};
        }
        return Shared::failed;
    }
    listing.entries.resize(files);
    listing.drop_removed(files);
    level.files = 0;
    return Shared::done;
}

// The descriptor of the directory holding the deepest level, opened again through ".." if it
// was closed; -1 after recording a failure.
int TreeRemover::parent_fd() {
    const std::size_t depth = levels_.size() - 1;
    if (depth == 0) return folder_fd_;
    Level& parent = levels_[depth - 1];
    if (parent.stream != nullptr) return ::dirfd(parent.stream);

    const int fd = open_directory(::dirfd(levels_[depth].stream), "..");
    if (fd < 0) {
        fail(errno, path_through(depth));
        return -1;
    }
    // Closed before the failure is recorded, which allocates.
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        close_descriptor(fd);
        fail(error, path_through(depth));
        return -1;
    }
    if (st.st_dev != parent.device || st.st_ino != parent.inode) {
        // The tree was moved while we were inside it; do not guess where we are.
        close_descriptor(fd);
        failure_ = FsFailure{make_error_code(WalkError::moved), path_through(depth)};
        return -1;
    }
    parent.stream = ::fdopendir(fd);
    if (parent.stream == nullptr) {
        const int error = errno;
        close_descriptor(fd);
        fail(error, path_through(depth));
        return -1;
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
        const Listing::Entry& entry = level.listing.entries[level.next++];
        if (!descend(::dirfd(level.stream), level.listing.name(entry), depth)) return false;
    }
    return true;
}

bool TreeRemover::descend(int dir_fd, const char* name, std::size_t depth) {
    const int fd = open_directory(dir_fd, name);
    if (fd >= 0) return is_other_mount(fd, name) || push(fd, name);
    const int error = errno;
    if (error == ENOENT) return true;
    // Swapped for a link or a file since it was listed: remove the name as it is now.
    if (no_longer_directory(dir_fd, name)) {
        if (::unlinkat(dir_fd, name, 0) == 0 || errno == ENOENT) return true;
        fail(errno, path_through(depth + 1, name));
        return false;
    }
    fail(error, path_through(depth + 1, name));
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
        const int error = errno;
        if ((error == ENOTEMPTY || error == EEXIST) && level.rereads < 2) {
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
