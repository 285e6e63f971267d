// Emptying a folder relative to open directory descriptors. Every name below the folder is
// opened with O_NOFOLLOW and removed with unlinkat on the descriptor of the directory that was
// actually opened, so a directory swapped for a link while it is being emptied can never lead
// the removal outside the folder: the swapped name fails to open as a directory and is then
// handled as whatever it has become (a link is removed as a link). A directory on another
// mounted file system is never entered: the mount point stays, named in the folder's report.
//
// Inside a subfolder, the calling thread and a few helpers share the work: the files of a
// directory are unlinked by all of them on the one descriptor the walk opened and checked, and
// the subdirectories of a directory that has several are handed out whole, each removed by one
// thread relative to that same descriptor. Unlinking in different directories is what gains
// most: names in one directory wait for each other on its lock. The first failure stops every
// thread at its next name. The folder's own entries are handled one by one in listing order,
// so a subfolder that fails leaves everything listed after it in place.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "folders/backends.h"
#include "folders/boundary.h"
#include "folders/boundary_posix.h"
#include "folders/helper_threads.h"
#include "folders/walk_queue.h"

namespace fs = std::filesystem;

namespace vireska::detail {
namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Files are handed out a few at a time, so the threads seldom meet on one counter, yet none is
// left alone long at the end of a directory.
constexpr std::size_t kFilesPerTake = 4;

// Directories held open at once while removing a tree. Deeper levels are closed and found again
// through ".." (checked against the device and inode recorded when closing), so any depth works
// under a small descriptor limit without reopening long paths.
constexpr std::size_t kMaxOpenLevels = 48;

// The entry's type without following a link; DT_UNKNOWN when it cannot be read, with errno set.
unsigned char type_at(int dir_fd, const char* name) {
    struct stat st;
    if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
    return static_cast<unsigned char>(IFTODT(st.st_mode));
}

bool is_dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

std::error_code system_error_code(int code) {
    return {code, std::system_category()};
}

// The one failure that is ours rather than the system's: a directory we had to leave and come
// back to is no longer where it was.
const std::error_category& moved_category() {
    class Moved : public std::error_category {
      public:
        const char* name() const noexcept override { return "vireska.moved"; }
        std::string message(int) const override { return "Directory moved during removal"; }
    };
    static const Moved category;
    return category;
}

// A directory's entries, read in full before any is handled. Names are kept in one buffer, so
// a large directory costs two allocations rather than one per entry.
struct Listing {
    struct Entry {
        std::size_t offset;  // of the name in `names`
        ino_t inode;
        unsigned char type;  // d_type; DT_UNKNOWN when the file system does not say
    };
    std::string names;
    std::vector<Entry> entries;

    const char* name(const Entry& entry) const { return names.data() + entry.offset; }

    // Reads the stream from its start; false with errno set when reading fails.
    bool read(DIR* stream) {
        names.clear();
        entries.clear();
        ::rewinddir(stream);
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(stream);
            if (entry == nullptr) return errno == 0;
            if (is_dot_or_dot_dot(entry->d_name)) continue;
            entries.push_back({names.size(), entry->d_ino, entry->d_type});
            names.append(entry->d_name);
            names.push_back('\0');
        }
    }

    // Puts the entries not listed as directories first and returns how many they are. Each
    // group is in inode order: unlinking in inode order touches the inode table block by block
    // instead of at random, which is markedly cheaper on large directories; rm does the same.
    std::size_t sort_files_first() {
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

    // Drops the first `files` entries, once removed, except those found to be directories.
    void drop_removed(std::size_t files) {
        const auto end = entries.begin() + static_cast<std::ptrdiff_t>(files);
        entries.erase(std::remove_if(entries.begin(), end,
                                     [](const Entry& entry) { return entry.type != DT_DIR; }),
                      end);
    }
};

enum class Unlinked { removed, directory, failed };

// Removes `name` from `dir_fd` unless it is a directory, without following a link; after
// `failed`, errno says why.
Unlinked unlink_unless_directory(int dir_fd, const char* name, unsigned char listed_type) {
    unsigned char type = listed_type;
    if (type == DT_UNKNOWN) {
        type = type_at(dir_fd, name);
        if (type == DT_UNKNOWN) return errno == ENOENT ? Unlinked::removed : Unlinked::failed;
    }
    if (type == DT_DIR) return Unlinked::directory;
    if (::unlinkat(dir_fd, name, 0) == 0 || errno == ENOENT) return Unlinked::removed;
    const int error = errno;
    // Listed as something else but a directory now: the walk enters it.
    if ((error == EISDIR || error == EPERM) && type_at(dir_fd, name) == DT_DIR) {
        return Unlinked::directory;
    }
    errno = error;
    return Unlinked::failed;
}

// The first name of a directory that could not be removed. Threads failing at about the same
// time each stop, but only the first is reported.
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

struct Level {
    DIR* stream = nullptr;  // owns the descriptor; null while closed to save descriptors
    std::string name;       // name inside the level above
    dev_t device = 0;       // identity recorded when the stream was closed
    ino_t inode = 0;
    Listing listing;
    std::size_t next = 0;  // the next entry of `listing` to handle
    int rereads = 0;
    bool holds_mount = false;  // a mount point below stays, so this directory stays too
};

// Removes one directory below the folder with everything inside it, depth first, keeping its
// own stack of levels on the heap.
class TreeRemover {
  public:
    // With `helpers`, the work below the directory is shared with them. Without, it is all
    // done on this thread, which gives up at its next name once `cancelled` is set.
    TreeRemover(int folder_fd, const fs::path& folder_path, const MountKey& folder_mount,
                HelperThreads* helpers, std::size_t shared_from,
                const std::atomic<bool>* cancelled = nullptr)
        : folder_fd_(folder_fd),
          folder_path_(folder_path),
          folder_mount_(folder_mount),
          helpers_(helpers),
          shared_from_(shared_from),
          cancelled_(cancelled) {}
    TreeRemover(const TreeRemover&) = delete;
    TreeRemover& operator=(const TreeRemover&) = delete;
    ~TreeRemover() {
        for (Level& level : levels_) {
            if (level.stream != nullptr) ::closedir(level.stream);
        }
    }

    enum class Start { removed, not_a_directory, failed };

    // Removes the directory `name` lying in the folder. `not_a_directory` when the name no
    // longer holds a directory (it was swapped), so the caller can treat it as what it is now.
    Start remove(const char* name) {
        const int fd = ::openat(folder_fd_, name, kDirectoryFlags);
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

    std::optional<FsFailure> failure() const { return failure_; }
    // The first mount point met and left in place, if any.
    std::optional<FsFailure> kept_mount() const { return kept_mount_; }

  private:
    static bool no_longer_directory(int dir_fd, const char* name) {
        const unsigned char type = type_at(dir_fd, name);
        return type != DT_UNKNOWN && type != DT_DIR;
    }

    void fail(int error, const fs::path& path) {
        failure_ = FsFailure{system_error_code(error), path};
    }

    // The path through the first `count` levels, then `entry`; built only for a failure.
    fs::path path_through(std::size_t count, const char* entry = nullptr) const {
        fs::path path = folder_path_;
        for (std::size_t i = 0; i < count; ++i) path /= levels_[i].name;
        if (entry != nullptr) path /= entry;
        return path;
    }

    // True, with `fd` closed and the mount point kept, when the directory just opened as `name`
    // below the deepest level lies on another file system than the folder.
    bool is_other_mount(int fd, const char* name) {
        MountKey mount;
        dev_t device;
        ino_t inode;
        if (!mount_key_of(fd, mount, device, inode) || mount.same_mount(folder_mount_)) {
            return false;
        }
        ::close(fd);
        if (!kept_mount_) kept_mount_ = mount_point_failure(path_through(levels_.size(), name));
        for (Level& level : levels_) level.holds_mount = true;
        return true;
    }

    // Enters a directory just opened: reads its entries, removes those that are not
    // directories, and closes the oldest open level when too many are open.
    bool push(int fd, std::string name) {
        DIR* stream = ::fdopendir(fd);
        if (stream == nullptr) {
            const int error = errno;
            ::close(fd);
            fail(error, path_through(levels_.size(), name.c_str()));
            return false;
        }
        Level& level = levels_.emplace_back();
        level.stream = stream;
        level.name = std::move(name);
        if (!read_and_remove_files(level)) return false;

        if (levels_.size() - first_open_ > kMaxOpenLevels) {
            Level& oldest = levels_[first_open_];
            struct stat st;
            if (::fstat(::dirfd(oldest.stream), &st) != 0) {
                fail(errno, path_through(first_open_ + 1));
                return false;
            }
            oldest.device = st.st_dev;
            oldest.inode = st.st_ino;
            ::closedir(oldest.stream);
            oldest.stream = nullptr;
            ++first_open_;
        }
        return true;
    }

    // Reads the deepest level's entries afresh and removes those not listed as directories,
    // together with the helpers when there are enough of them. What is left in the listing are
    // the directories, for the walk to enter.
    bool read_and_remove_files(Level& level) {
        const std::size_t depth = levels_.size() - 1;
        Listing& listing = level.listing;
        level.next = 0;
        if (!listing.read(level.stream)) {
            fail(errno, path_through(depth + 1));
            return false;
        }
        const std::size_t files = listing.sort_files_first();
        const int dir_fd = ::dirfd(level.stream);
        FirstFailure failure;
        auto remove_one = [&](std::size_t i) {
            Listing::Entry& entry = listing.entries[i];
            switch (unlink_unless_directory(dir_fd, listing.name(entry), entry.type)) {
                case Unlinked::removed:
                    return true;
                case Unlinked::directory:
                    entry.type = DT_DIR;
                    return true;
                case Unlinked::failed:
                    failure.record(errno, i);
                    return false;
            }
            return false;
        };
        bool removed = true;
        if (helpers_ != nullptr && files >= shared_from_) {
            removed = helpers_->for_each(files, kFilesPerTake, remove_one);
        } else {
            for (std::size_t i = 0; removed && i < files; ++i) {
                removed = !cancelled() && remove_one(i);
            }
        }
        if (!removed) {
            if (failure.claimed) {
                fail(failure.error,
                     path_through(depth + 1, listing.name(listing.entries[failure.index])));
            }
            return false;
        }
        listing.drop_removed(files);
        return true;
    }

    // Removes every directory listed in the deepest level, each by one thread with everything
    // below it. The first failure is recorded as this remover's; a mount point kept below keeps
    // this level and those above it in place.
    bool remove_subdirectories_together(Level& level) {
        const std::size_t depth = levels_.size() - 1;
        const Listing& listing = level.listing;
        const int dir_fd = ::dirfd(level.stream);
        const fs::path path = path_through(depth + 1);
        std::atomic<bool> stop{false};
        std::mutex found_mutex;
        std::optional<FsFailure> first_failure;
        std::optional<FsFailure> first_mount;
        auto remove_one = [&](std::size_t i) {
            const char* name = listing.name(listing.entries[i]);
            std::optional<FsFailure> failure;
            std::optional<FsFailure> mount;
            try {
                TreeRemover subtree(dir_fd, path, folder_mount_, nullptr, 0, &stop);
                const Start start = subtree.remove(name);
                if (start == Start::failed) failure = subtree.failure();
                mount = subtree.kept_mount();
                // Swapped for something else since it was listed: removed as what it is now.
                // A directory again stays for the level's next reading.
                if (start == Start::not_a_directory &&
                    unlink_unless_directory(dir_fd, name, DT_UNKNOWN) == Unlinked::failed) {
                    failure = FsFailure{system_error_code(errno), path / name};
                }
                if (start == Start::failed && !failure) return false;  // another failed first
            } catch (const std::bad_alloc&) {
                failure = FsFailure{system_error_code(ENOMEM), path / name};
            }
            if (failure || mount) {
                std::lock_guard lock(found_mutex);
                if (!first_mount) first_mount = mount;
                if (failure && !first_failure) first_failure = failure;
            }
            if (failure) stop = true;
            return !failure;
        };
        const bool removed = helpers_->for_each(listing.entries.size(), 1, remove_one);
        if (first_mount) {
            if (!kept_mount_) kept_mount_ = first_mount;
            for (Level& each : levels_) each.holds_mount = true;
        }
        if (!removed) {
            failure_ = first_failure
                           ? first_failure
                           : FsFailure{std::make_error_code(std::errc::operation_canceled), path};
        }
        return removed;
    }

    // The descriptor of the directory holding the deepest level, opened again through ".." if
    // it was closed; -1 after recording a failure.
    int parent_fd() {
        const std::size_t depth = levels_.size() - 1;
        if (depth == 0) return folder_fd_;
        Level& parent = levels_[depth - 1];
        if (parent.stream != nullptr) return ::dirfd(parent.stream);

        const int fd = ::openat(::dirfd(levels_[depth].stream), "..", kDirectoryFlags);
        if (fd < 0) {
            fail(errno, path_through(depth));
            return -1;
        }
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            fail(errno, path_through(depth));
            ::close(fd);
            return -1;
        }
        if (st.st_dev != parent.device || st.st_ino != parent.inode) {
            // The tree was moved while we were inside it; do not guess where we are.
            failure_ = FsFailure{std::error_code(1, moved_category()), path_through(depth)};
            ::close(fd);
            return -1;
        }
        parent.stream = ::fdopendir(fd);
        if (parent.stream == nullptr) {
            fail(errno, path_through(depth));
            ::close(fd);
            return -1;
        }
        --first_open_;
        return fd;
    }

    bool cancelled() const {
        return cancelled_ != nullptr && cancelled_->load(std::memory_order_relaxed);
    }

    // Runs until the first level pushed has been removed, or the first failure.
    bool run() {
        while (!levels_.empty()) {
            if (cancelled()) return false;
            const std::size_t depth = levels_.size() - 1;
            Level& level = levels_[depth];
            if (level.next == 0 && helpers_ != nullptr && level.listing.entries.size() > 1) {
                if (!remove_subdirectories_together(level)) return false;
                level.next = level.listing.entries.size();
            }
            if (level.next == level.listing.entries.size()) {
                if (!remove_finished_level()) return false;
                continue;
            }
            // Only directories are left in the listing. Entering one moves the levels: `level`
            // and the name are not used after this.
            const Listing::Entry& entry = level.listing.entries[level.next++];
            if (!descend(::dirfd(level.stream), level.listing.name(entry), depth)) return false;
        }
        return true;
    }

    bool descend(int dir_fd, const char* name, std::size_t depth) {
        const int fd = ::openat(dir_fd, name, kDirectoryFlags);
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

    // Every listed entry of the deepest level is gone: remove the level from its parent. If
    // entries appeared meanwhile (or the file system skipped some), it is read again, a
    // bounded number of times.
    bool remove_finished_level() {
        const std::size_t depth = levels_.size() - 1;
        if (levels_[depth].holds_mount) {
            if (levels_[depth].stream != nullptr) ::closedir(levels_[depth].stream);
            levels_.pop_back();
            return true;
        }
        const int parent = parent_fd();
        if (parent < 0) return false;
        Level& level = levels_[depth];
        if (::unlinkat(parent, level.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
            const int error = errno;
            if ((error == ENOTEMPTY || error == EEXIST) && level.rereads < 2) {
                ++level.rereads;
                return read_and_remove_files(level);
            }
            fail(error, path_through(depth + 1));
            return false;
        }
        ::closedir(level.stream);
        levels_.pop_back();
        return true;
    }

    int folder_fd_;
    const fs::path& folder_path_;
    const MountKey folder_mount_;
    HelperThreads* const helpers_;
    const std::size_t shared_from_;
    const std::atomic<bool>* const cancelled_;
    std::vector<Level> levels_;
    std::size_t first_open_ = 0;
    std::optional<FsFailure> failure_;
    std::optional<FsFailure> kept_mount_;
};

// Handles one entry lying directly in the folder: files and links of every kind are removed as
// entries, directories with everything below them, special entries stay. The type is read
// again when the entry changed under us, a bounded number of times. A mount point met is kept
// and recorded in `kept_mount` (the first one only); the caller goes on with the next entry.
std::optional<FsFailure> handle_entry(int folder_fd, const fs::path& folder_path,
                                      const MountKey& folder_mount, const char* name,
                                      unsigned char listed_type, HelperThreads* helpers,
                                      std::size_t shared_from,
                                      std::optional<FsFailure>& kept_mount) {
    unsigned char type = listed_type;
    int last_error = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (type == DT_UNKNOWN) {
            type = type_at(folder_fd, name);
            if (type == DT_UNKNOWN) {
                if (errno == ENOENT) return std::nullopt;  // vanished: nothing to do
                return FsFailure{system_error_code(errno), folder_path / name};
            }
        }
        if (type == DT_REG || type == DT_LNK) {
            if (::unlinkat(folder_fd, name, 0) == 0 || errno == ENOENT) return std::nullopt;
            last_error = errno;
            if (last_error != EISDIR && last_error != EPERM) break;
            type = DT_UNKNOWN;  // perhaps a directory now
            continue;
        }
        if (type == DT_DIR) {
            TreeRemover remover(folder_fd, folder_path, folder_mount, helpers, shared_from);
            const TreeRemover::Start start = remover.remove(name);
            if (!kept_mount) kept_mount = remover.kept_mount();
            switch (start) {
                case TreeRemover::Start::removed:
                    return std::nullopt;
                case TreeRemover::Start::failed:
                    return remover.failure();
                case TreeRemover::Start::not_a_directory:
                    last_error = ENOTDIR;
                    type = DT_UNKNOWN;
                    continue;
            }
        }
        return std::nullopt;  // device, socket or pipe directly in the folder: left in place
    }
    return FsFailure{system_error_code(last_error), folder_path / name};
}

}  // namespace

std::optional<FsFailure> posix_remove_contents(const fs::path& folder_path, unsigned threads,
                                               std::size_t shared_from) {
    // Only the folder itself may be reached through a link; nothing below it is.
    std::optional<FsFailure> failure;
    const int folder_fd = open_folder_in_bounds(folder_path, failure);
    if (folder_fd < 0) return failure;
    MountKey folder_mount;
    dev_t device;
    ino_t inode;
    if (!mount_key_of(folder_fd, folder_mount, device, inode)) {
        const int error = errno;
        ::close(folder_fd);
        return FsFailure{system_error_code(error), folder_path};
    }
    DIR* stream = ::fdopendir(folder_fd);
    if (stream == nullptr) {
        const int error = errno;
        ::close(folder_fd);
        return FsFailure{system_error_code(error), folder_path};
    }

    // The listing is taken once, before anything is removed, and handled in the order the file
    // system gave it: entries created afterwards stay.
    Listing listing;
    std::optional<FsFailure> kept_mount;
    // Joined when the call returns, however it returns. One thread walks as it always did.
    const unsigned helper_count = walk_thread_count(threads) - 1;
    HelperThreads helpers(helper_count);
    HelperThreads* const shared = helper_count > 0 ? &helpers : nullptr;
    if (!listing.read(stream)) failure = FsFailure{system_error_code(errno), folder_path};
    for (std::size_t i = 0; !failure && i < listing.entries.size(); ++i) {
        const Listing::Entry& entry = listing.entries[i];
        failure = handle_entry(folder_fd, folder_path, folder_mount, listing.name(entry),
                               entry.type, shared, shared_from, kept_mount);
    }
    ::closedir(stream);
    return failure ? failure : kept_mount;
}

}  // namespace vireska::detail
