// How a remover shares its work with helper threads: a directory's subdirectories handed out
// whole, and its files unlinked by one thread, or two where there are many.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <new>
#include <utility>

#include "folders/walk/tree_remover_posix.h"

namespace fs = std::filesystem;

namespace vireska::detail {
namespace {

// Files are handed out a few at a time when two threads share a directory, so they seldom meet
// on one counter, yet neither is left alone long at its end.
constexpr std::size_t kFilesPerTake = 4;

// The first of a directory's files that could not be removed. Two threads failing at about the
// same time each stop, but only the first is reported.
struct FirstFailure {
    std::atomic<bool> claimed{false};
    int result = 0;  // what unlink_unless_directory gave
    std::size_t index = 0;

    void record(int failed_with, std::size_t failed_index) {
        if (claimed.exchange(true)) return;
        result = failed_with;
        index = failed_index;
    }
};

// Unlinks the first `files` entries of the listing, marking those found to be directories, on
// this thread and, with `pair`, one helper too. False at the first failure, recorded in
// `failure`, or once the removal is stopped.
bool unlink_files(int dir_fd, InodeListing& listing, std::size_t files, HelperThreads* pair,
                  const std::atomic<bool>& stopped, FirstFailure& failure) {
    auto unlink_one = [&](std::size_t i) {
        if (stopped.load(std::memory_order_relaxed)) return false;
        InodeListing::Entry& entry = listing.entries[i];
        const int unlinked = unlink_unless_directory(dir_fd, listing.name(entry), entry.type);
        if (unlinked == kLeftDirectory) entry.type = DT_DIR;  // for the walk to enter
        if (unlinked >= 0) return true;
        failure.record(unlinked, i);
        return false;
    };
    if (pair != nullptr) return pair->for_each(files, kFilesPerTake, unlink_one, 1);
    for (std::size_t i = 0; i < files; ++i) {
        if (!unlink_one(i)) return false;
    }
    return true;
}

// One level's work in shares that threads take whole: its files, when it has any, as the
// first share, then each subdirectory with everything below it. What the threads find meets
// here: the first failure, which stops every thread, and the first mount point kept.
class LevelShares {
  public:
    // `path` is the level's own; `pair` the helpers that may join in unlinking its files.
    LevelShares(const Removal& removal, InodeListing& listing, std::size_t files,
                HelperThreads* pair, int dir_fd, fs::path path)
        : removal_(removal),
          listing_(listing),
          files_(files),
          has_files_(files > 0 ? 1 : 0),
          pair_(pair),
          dir_fd_(dir_fd),
          path_(std::move(path)) {}

    // The shares of a level whose first `files` entries are its files.
    static std::size_t count(const InodeListing& listing, std::size_t files) {
        return listing.entries.size() - files + (files > 0 ? 1 : 0);
    }

    // Runs on helpers, which have nowhere to take an exception: running out of memory stops
    // every thread and becomes the folder's error line.
    bool operator()(std::size_t share) {
        try {
            if (share < has_files_) return remove_files();
            return remove_subdirectory(
                listing_.name(listing_.entries[files_ + share - has_files_]));
        } catch (const std::bad_alloc&) {
            out_of_memory_ = true;
            removal_.stopped = true;
            return false;
        }
    }

    // Read once the threads have left.
    const std::optional<FsFailure>& first_mount() const { return first_mount_; }
    // What stopped the threads, unless it was a failure reported elsewhere.
    std::optional<FsFailure> failure() const {
        if (first_failure_) return first_failure_;
        if (out_of_memory_) return FsFailure{system_error_code(ENOMEM), path_};
        return std::nullopt;
    }

  private:
    // Keeps the first failure and the first mount point; false, stopping every thread, when a
    // share failed.
    bool found(std::optional<FsFailure> failure, std::optional<FsFailure> mount) {
        const bool failed = failure.has_value();
        if (failed || mount) {
            std::lock_guard lock(found_mutex_);
            if (!first_mount_) first_mount_ = std::move(mount);
            if (failed && !first_failure_) first_failure_ = std::move(failure);
        }
        if (failed) removal_.stopped = true;
        return !failed;
    }

    bool remove_files() {
        FirstFailure failure;
        if (unlink_files(dir_fd_, listing_, files_, pair_, removal_.stopped, failure)) {
            return true;
        }
        if (!failure.claimed) return false;  // stopped by another's failure
        return found(FsFailure{system_error_code(-failure.result),
                               path_ / listing_.name(listing_.entries[failure.index])},
                     std::nullopt);
    }

    bool remove_subdirectory(const char* name) {
        using Start = TreeRemover::Start;
        TreeRemover subtree(removal_, dir_fd_, path_, kLeastPerThread);
        const Start start = subtree.remove(name);
        std::optional<FsFailure> failure;
        if (start == Start::failed) failure = subtree.failure();
        // Swapped for something else since it was listed: removed as what it is now. A
        // directory again stays for the level's next reading.
        if (start == Start::not_a_directory) {
            const int unlinked = unlink_unless_directory(dir_fd_, name, DT_UNKNOWN);
            if (unlinked < 0) failure = FsFailure{system_error_code(-unlinked), path_ / name};
        }
        if (start == Start::failed && !failure) return false;  // stopped by another's failure
        return found(std::move(failure), subtree.kept_mount());
    }

    const Removal& removal_;
    InodeListing& listing_;
    const std::size_t files_;
    const std::size_t has_files_;
    HelperThreads* const pair_;
    const int dir_fd_;
    const fs::path path_;  // the subtrees' removers refer to it
    std::atomic<bool> out_of_memory_{false};
    std::mutex found_mutex_;
    std::optional<FsFailure> first_failure_;
    std::optional<FsFailure> first_mount_;
};

}  // namespace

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
    InodeListing& listing = level.listing;
    FirstFailure failure;
    if (!unlink_files(::dirfd(level.stream), listing, level.files, pair_for(level.files),
                      removal_.stopped, failure)) {
        if (failure.claimed) {
            fail(failure.result,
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
// itself. The first failure is recorded as this remover's; a mount point kept below keeps this
// level and those above it in place.
TreeRemover::Shared TreeRemover::share_subdirectories(Level& level) {
    const std::size_t files = level.files;
    const std::size_t shares = LevelShares::count(level.listing, files);
    const std::size_t wanted = std::min<std::size_t>(shares, removal_.threads);
    if (!take_sharing_seat(wanted)) return Shared::declined;
    const Reserved reserved(pool(), kLeastPerThread);

    LevelShares work(removal_, level.listing, files, pair_for(files), ::dirfd(level.stream),
                     path_through(levels_.size()));
    const bool removed = removal_.helpers->for_each(
        shares, 1, work, static_cast<unsigned>(wanted - 1), JoiningCost{&pool(), kLeastPerThread});
    if (work.first_mount()) keep_mount(*work.first_mount());
    if (!removed) {
        if (std::optional<FsFailure> failure = work.failure()) failure_ = std::move(failure);
        return Shared::failed;
    }
    level.listing.entries.resize(files);
    level.listing.drop_removed(files);
    level.files = 0;
    return Shared::done;
}

// Takes this thread's least for sharing the deepest level among `wanted` threads, provided the
// pool holds that much for this thread and one more. Levels above are closed first when the
// pool is short, so that a deep chain above does not keep the threads out.
bool TreeRemover::take_sharing_seat(std::size_t wanted) {
    while (pool().available() < kLeastPerThread * wanted && first_open_ + 1 < levels_.size() &&
           close_oldest_level() == 0) {
        settle();
    }
    return pool().available() >= 2 * kLeastPerThread && pool().take(kLeastPerThread);
}

}  // namespace vireska::detail
