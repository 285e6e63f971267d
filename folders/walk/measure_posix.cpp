// The descriptor-relative walk: every directory is opened from its parent's descriptor and
// never through a link, so no path is ever resolved twice and depth is no limit. A directory
// on another mounted file system than the start is not entered and adds nothing.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "folders/sys/thread_count.h"
#include "folders/walk/backends.h"
#include "folders/walk/boundary_posix.h"
#include "folders/walk/descriptor_posix.h"
#include "folders/walk/mount_key_linux.h"
#include "folders/walk/open_directories_posix.h"
#include "folders/walk/walk_queue.h"

namespace vireska::detail {
namespace {

// Descriptors kept open for directories that still have work queued, at most: deep trees need
// one per level, so beyond the budget the least recently used are closed and reopened when
// needed. The budget is the walk's share of the process's limit, capped at this.
constexpr std::size_t kMostMeasuringDescriptors = 64;

// What one thread may hold pinned at once beyond the budget: the directory it works in, the
// subdirectory it has just opened and the copy its listing reads from.
constexpr std::size_t kPinnedPerThread = 3;

// A directory with a big listing has its files sized in slices that threads share.
constexpr std::size_t kStatSlice = 512;

// A directory seen by the walk. Children keep their parent alive, so the names leading back to
// the start are at hand whenever a closed descriptor has to be opened again.
struct Dir {
    Dir(Dir* parent_dir, std::string entry_name) : parent(parent_dir), name(std::move(entry_name)) {
        if (parent != nullptr) parent->refs.fetch_add(1, std::memory_order_relaxed);
    }

    Dir* const parent;
    const std::string name;
    std::atomic<std::uint32_t> refs{1};
    // Set once, before the directory is shared: a reopened descriptor must lead to this same
    // directory, not to whatever was renamed into its place.
    DirIdentity identity;

    // Guarded by Descriptors::mutex_.
    int fd = -1;
    unsigned pins = 0;      // threads using fd right now
    std::size_t users = 0;  // queued items that will need fd
    Dir* newer = nullptr;   // neighbours in the list of open descriptors
    Dir* older = nullptr;
};

// Drops one reference; a chain of parents that ends up unused is freed in a loop, not by
// recursion, however deep it is.
void release(Dir* dir) {
    while (dir != nullptr && dir->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        Dir* const parent = dir->parent;
        delete dir;
        dir = parent;
    }
}

// The open descriptors of one walk, least recently used closed first when over budget.
class Descriptors {
  public:
    explicit Descriptors(std::size_t budget) : budget_(budget) {}
    Descriptors(const Descriptors&) = delete;
    Descriptors& operator=(const Descriptors&) = delete;
    ~Descriptors() { close_all(); }

    // Takes `fd` for a directory just opened; it stays pinned until unpin().
    void adopt(Dir& dir, int fd) noexcept {
        std::lock_guard lock(mutex_);
        dir.fd = fd;
        dir.pins = 1;
        link_newest(dir);
        ++open_;
        trim(budget_);
    }

    // The directory's descriptor, pinned open; reopened if it had been closed. When the
    // directory cannot be reached again, nothing is pinned and the result is negative: -errno,
    // or kNotTheSameDirectory.
    int pin(Dir& dir) noexcept {
        std::lock_guard lock(mutex_);
        if (dir.fd >= 0) {
            ++dir.pins;
        } else if (const int reopened = reopen(dir); reopened < 0) {
            return reopened;
        }
        unlink(dir);
        link_newest(dir);
        return dir.fd;
    }

    void unpin(Dir& dir) noexcept {
        std::lock_guard lock(mutex_);
        --dir.pins;
        close_if_idle(dir);
    }

    void add_user(Dir& dir) noexcept {
        std::lock_guard lock(mutex_);
        ++dir.users;
    }

    // One queued item that needed the descriptor is done with it.
    void remove_user(Dir& dir, bool pinned) noexcept {
        std::lock_guard lock(mutex_);
        if (pinned) --dir.pins;
        --dir.users;
        close_if_idle(dir);
    }

    // `open_now()` (a descriptor or -errno) again after closing every idle descriptor, when the
    // first try found the process out of descriptors.
    template <class Open>
    int with_descriptor_retry(Open open_now) {
        return OpenDirectories::open_making_room(open_now, [this](int) {
            std::lock_guard lock(mutex_);
            trim(0);
            return 0;
        });
    }

    void close_all() noexcept {
        std::lock_guard lock(mutex_);
        while (newest_ != nullptr) close_descriptor(*newest_);
    }

  private:
    void link_newest(Dir& dir) {
        dir.older = newest_;
        dir.newer = nullptr;
        if (newest_ != nullptr) newest_->newer = &dir;
        newest_ = &dir;
        if (oldest_ == nullptr) oldest_ = &dir;
    }

    void unlink(Dir& dir) {
        (dir.newer != nullptr ? dir.newer->older : newest_) = dir.older;
        (dir.older != nullptr ? dir.older->newer : oldest_) = dir.newer;
        dir.newer = dir.older = nullptr;
    }

    void close_descriptor(Dir& dir) {
        unlink(dir);
        ::close(dir.fd);
        dir.fd = -1;
        --open_;
    }

    void close_if_idle(Dir& dir) {
        if (dir.fd >= 0 && dir.pins == 0 && dir.users == 0) close_descriptor(dir);
    }

    // Closes the least recently used unpinned descriptors until at most `budget` are open.
    void trim(std::size_t budget) {
        Dir* candidate = oldest_;
        while (open_ > budget && candidate != nullptr) {
            Dir* const newer = candidate->newer;
            if (candidate->pins == 0) close_descriptor(*candidate);
            candidate = newer;
        }
    }

    // Opens the directory again, name by name from its nearest ancestor that is still open (the
    // start always is), and leaves it pinned: its descriptor, or the first failure. Ancestors
    // that still have work queued keep their new descriptors.
    int reopen(Dir& dir) noexcept {
        std::vector<Dir*> closed;
        Dir* base = &dir;
        // The way back is listed before anything is opened, and a directory that cannot be
        // reached for want of memory counts nothing, like one that cannot be reached at all.
        try {
            while (base != nullptr && base->fd < 0) {
                closed.push_back(base);
                base = base->parent;
            }
        } catch (const std::bad_alloc&) {
            return -ENOMEM;
        }
        if (base == nullptr) return -EBADF;
        ++base->pins;
        for (auto step = closed.rbegin(); step != closed.rend(); ++step) {
            Dir& next = **step;
            const int fd = OpenDirectories::reopen_checked(base->fd, next.name.c_str(),
                                                           next.identity, [this](int) {
                                                               trim(0);
                                                               return 0;
                                                           });
            --base->pins;
            close_if_idle(*base);
            if (fd < 0) return fd;
            next.fd = fd;
            next.pins = 1;
            link_newest(next);
            ++open_;
            base = &next;
        }
        trim(budget_);
        return dir.fd;
    }

    const std::size_t budget_;
    std::mutex mutex_;
    Dir* newest_ = nullptr;
    Dir* oldest_ = nullptr;
    std::size_t open_ = 0;
};

// A directory's entries, read to the end before anything of it counts.
struct MeasureListing {
    std::string names;                 // each name followed by its NUL
    std::vector<std::size_t> files;    // offsets into names: entries to size
    std::vector<std::size_t> subdirs;  // offsets into names: directories to walk
    std::uint64_t bytes = 0;           // sizes already known from typing the entry
};

void append_name(MeasureListing& listing, std::vector<std::size_t>& to, const char* name) {
    to.push_back(listing.names.size());
    listing.names.append(name, std::strlen(name) + 1);
}

// Adds the length of a non-directory, non-link entry; directories and links add nothing.
void add_size(const struct stat& status, std::uint64_t& bytes) {
    if (S_ISLNK(status.st_mode) || S_ISDIR(status.st_mode) || status.st_size < 0) return;
    bytes += static_cast<std::uint64_t>(status.st_size);
}

std::uint64_t size_files(int fd, const MeasureListing& listing, std::size_t begin,
                         std::size_t end) {
    std::uint64_t bytes = 0;
    struct stat status;
    for (std::size_t i = begin; i < end; ++i) {
        const char* name = listing.names.data() + listing.files[i];
        if (::fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) == 0) add_size(status, bytes);
    }
    return bytes;
}

// One unit of queued work: open and list the subdirectory `name` of `dir`, or size the files
// [begin, end) of `dir`'s listing. Holds a reference to `dir` and is one of its users.
struct Task {
    Dir* dir = nullptr;
    std::string name;
    std::shared_ptr<const MeasureListing> listing;
    std::size_t begin = 0;
    std::size_t end = 0;
};

class Walk {
  public:
    // Only as many threads as the budget can pin for (the start stays pinned throughout): the
    // others would only find the process out of descriptors.
    Walk(unsigned threads, std::size_t budget)
        : threads_(static_cast<unsigned>(
              std::clamp<std::size_t>((budget - 1) / kPinnedPerThread, 1, std::max(threads, 1u)))),
          descriptors_(budget) {}

    std::uint64_t run(int start_fd) {
        Dir* const start = new Dir(nullptr, std::string());
        std::uint64_t bytes = 0;
        if (start_mount_.read(start_fd, start->identity) == 0) {
            descriptors_.adopt(*start, start_fd);
            // Pinned for the whole walk: every reopen can begin from here.
            descriptors_.pin(*start);
            bytes = list(*start, start_fd);
            auto work = [this](Task& task) { return perform(task); };
            bytes += queue_.run(threads_, work);
        } else {
            ::close(start_fd);
        }
        descriptors_.close_all();
        release(start);
        return bytes;
    }

  private:
    // Ends a task's use of its directory however the task ends.
    class Use {
      public:
        Use(Descriptors& descriptors, Dir& dir)
            : descriptors_(descriptors), dir_(dir), fd_(descriptors.pin(dir)) {}
        ~Use() {
            finish();
            release(&dir_);
        }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

        int fd() const { return fd_; }
        void finish() noexcept {
            if (finished_) return;
            finished_ = true;
            descriptors_.remove_user(dir_, fd_ >= 0);
        }

      private:
        Descriptors& descriptors_;
        Dir& dir_;
        const int fd_;
        bool finished_ = false;
    };

    std::uint64_t perform(Task& task) {
        Use use(descriptors_, *task.dir);
        if (use.fd() < 0) return 0;
        if (task.listing) return size_files(use.fd(), *task.listing, task.begin, task.end);

        const std::unique_ptr<Dir, void (*)(Dir*)> child(new Dir(task.dir, std::move(task.name)),
                                                         release);
        Descriptor opened(descriptors_.with_descriptor_retry(
            [&] { return OpenDirectories::open_at(use.fd(), child->name.c_str()); }));
        use.finish();
        if (opened.get() < 0) return 0;
        int unknown_why = 0;
        // Another file system, or one that cannot be told, adds nothing.
        if (start_mount_.answer(opened.get(), child->identity, unknown_why) != MountAnswer::same)
            return 0;
        const int fd = opened.release();
        descriptors_.adopt(*child, fd);
        return list(*child, fd);
    }

    // Reads the listing of `dir`, already pinned at `fd`, and unpins it at the end. Its files
    // count only once the listing has been read to the end; its subdirectories are queued then.
    std::uint64_t list(Dir& dir, int fd) {
        struct Unpin {
            Descriptors& descriptors;
            Dir& dir;
            ~Unpin() { descriptors.unpin(dir); }
        } unpin{descriptors_, dir};

        auto listing = std::make_shared<MeasureListing>();
        if (!read_listing(fd, *listing)) return 0;

        for (const std::size_t name : listing->subdirs) {
            queue_task(Task{&dir, listing->names.data() + name, nullptr, 0, 0});
        }
        const std::size_t files = listing->files.size();
        if (threads_ == 1 || files <= kStatSlice) {
            return listing->bytes + size_files(fd, *listing, 0, files);
        }
        const std::uint64_t known = listing->bytes;
        std::shared_ptr<const MeasureListing> shared = std::move(listing);
        for (std::size_t begin = 0; begin < files; begin += kStatSlice) {
            queue_task(
                Task{&dir, std::string(), shared, begin, std::min(files, begin + kStatSlice)});
        }
        return known;
    }

    bool read_listing(int fd, MeasureListing& listing) {
        // The stream gets its own descriptor: ours stays open for sizing and opening entries.
        const int copy = descriptors_.with_descriptor_retry([fd] {
            const int duplicate = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            return duplicate >= 0 ? duplicate : -errno;
        });
        if (copy < 0) return false;
        Descriptor duplicate(copy);
        const DirectoryStream stream = stream_of(duplicate);
        if (stream == nullptr) return false;
        bool complete = false;
        try {
            struct stat status;
            complete = read_entries(stream.get(), [&](const dirent& entry) {
                           const char* const name = entry.d_name;
                           switch (entry.d_type) {
                               case DT_DIR:
                                   append_name(listing, listing.subdirs, name);
                                   break;
                               case DT_LNK:
                                   break;  // never counted, never entered
                               case DT_UNKNOWN:
                                   // An entry whose type cannot be read is skipped like any
                                   // unreadable size.
                                   if (::fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                                       break;
                                   if (S_ISDIR(status.st_mode)) {
                                       append_name(listing, listing.subdirs, name);
                                   } else {
                                       add_size(status, listing.bytes);
                                   }
                                   break;
                               default:
                                   append_name(listing, listing.files, name);
                                   break;
                           }
                       }) == 0;
        } catch (const std::bad_alloc&) {
            complete = false;  // a listing too big to hold counts nothing, as one unread
        }
        return complete;
    }

    // Queues `task`, which then holds a reference to its directory and is one of its users.
    void queue_task(Task task) {
        Dir& dir = *task.dir;
        dir.refs.fetch_add(1, std::memory_order_relaxed);
        descriptors_.add_user(dir);
        try {
            queue_.push(std::move(task));
        } catch (...) {
            descriptors_.remove_user(dir, false);
            release(&dir);
            throw;
        }
    }

    const unsigned threads_;
    StartMount start_mount_;  // read before any helper thread starts
    Descriptors descriptors_;
    WalkQueue<Task> queue_;
};

}  // namespace

std::uint64_t posix_folder_size(const std::filesystem::path& start_path, unsigned threads) {
    // The start itself is opened through links: a folder that is a link to a directory is
    // measured through it, unless it leads out of bounds. Nothing below is.
    try {
        FolderInBounds start = open_folder_in_bounds(start_path);
        if (start.failure) return 0;
        const OpenDirectories directories(kMostMeasuringDescriptors);
        Walk walk(walk_thread_count(threads), directories.budget());
        return walk.run(start.fd.release());
    } catch (...) {
        return 0;
    }
}

}  // namespace vireska::detail
