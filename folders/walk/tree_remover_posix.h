#pragma once

// Internal to the folders library, posix: the removal of one directory below a folder with
// everything inside it, relative to open descriptors and never through a link.

#include <dirent.h>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "folders/fs_failure.h"
#include "folders/sys/helper_threads.h"
#include "folders/walk/descriptor_budget_posix.h"
#include "folders/walk/mount_key_linux.h"
#include "folders/walk/open_directories_posix.h"
#include "folders/walk/unlink_posix.h"

namespace vireska::detail {

// The least a thread needs to walk down and back up: the directory it is in and the one it is
// opening (a child, or its parent again through "..").
constexpr std::size_t kLeastPerThread = 2;

// What every remover of one emptying call shares.
struct Removal {
    OpenDirectories& directories;
    HelperThreads* helpers;   // null when the call runs on one thread
    unsigned threads;         // the caller's included
    std::size_t paired_from;  // a directory holding this many files has two threads unlink them
    const StartMount& folder_mount;
    std::atomic<bool>& stopped;  // by the first failure, on whichever thread
};

// Removes one directory below the folder with everything inside it, depth first, keeping its
// own stack of levels on the heap. Levels that the descriptor budget cannot keep open are
// closed, oldest first, and found again through ".." (checked against the device and inode
// recorded when closing), so any depth works under a small descriptor limit without reopening
// long paths.
//
// With helpers, the work is shared as ClearOptions (folders/clear_folder.h) says: each
// subdirectory handed out goes to a remover of its own. The levels are walked in
// tree_remover_posix.cpp, the work shared in tree_sharing_posix.cpp.
class TreeRemover {
  public:
    // `reserved` descriptors of the pool are this remover's own, taken for it by its maker; it
    // takes more while the pool has any. It gives up at its next name once the removal is
    // stopped.
    TreeRemover(const Removal& removal, int folder_fd, const std::filesystem::path& folder_path,
                std::size_t reserved);
    TreeRemover(const TreeRemover&) = delete;
    TreeRemover& operator=(const TreeRemover&) = delete;
    ~TreeRemover();

    enum class Start { removed, not_a_directory, failed };

    // Removes the directory `name` lying in the folder. `not_a_directory` when the name no
    // longer holds a directory (it was swapped), so the caller can treat it as what it is now.
    Start remove(const char* name);

    std::optional<FsFailure> failure() const { return failure_; }
    // The first mount point met and left in place, if any.
    std::optional<FsFailure> kept_mount() const { return kept_mount_; }

  private:
    struct Level {
        DIR* stream = nullptr;  // owns the descriptor; null while closed to save descriptors
        std::string name;       // name inside the level above
        DirIdentity identity;   // recorded when the stream was closed
        // Read afresh: its first `files` entries, those not listed as directories, are still
        // to be removed; the walk then enters the directories left in it.
        InodeListing listing;
        std::size_t files = 0;
        bool unhandled = false;
        std::size_t next = 0;  // the next directory of `listing` to enter
        int rereads = 0;
        bool holds_mount = false;  // a mount point below stays, so this directory stays too
    };
    enum class Shared { done, failed, declined };
    enum class Entered { entered, nothing_to_enter, not_a_directory, failed };

    // Records the failure that `result`, a call's -errno, names at `path`.
    void fail(int result, const std::filesystem::path& path);
    std::filesystem::path path_through(std::size_t count, const char* entry = nullptr) const;
    bool cancelled() const;
    DescriptorPool& pool() const { return removal_.directories.pool(); }

    int open_directory(int dir_fd, const char* name, const DirIdentity* expected = nullptr);
    void close_descriptor(int fd);
    int close_oldest_level();
    void close_level(Level& level);
    void settle();

    bool is_other_mount(int fd, const char* name);
    void keep_mount(FsFailure mount);
    bool push(int fd, std::string name);
    Entered enter(int dir_fd, const char* name);
    bool read_level(Level& level);
    int parent_fd();
    bool run();
    bool descend(int dir_fd, const char* name);
    bool remove_finished_level();

    // tree_sharing_posix.cpp
    bool handle_listing(Level& level);
    bool remove_files(Level& level);
    HelperThreads* pair_for(std::size_t files) const;
    Shared share_subdirectories(Level& level);
    bool take_sharing_seat(std::size_t wanted);

    const Removal& removal_;
    const int folder_fd_;
    const std::filesystem::path& folder_path_;
    const std::size_t reserved_;
    std::size_t allowance_;  // descriptors this remover may hold: its reserve and what it took
    std::size_t open_ = 0;   // descriptors it holds now
    std::vector<Level> levels_;
    std::size_t first_open_ = 0;  // the levels before it are closed
    std::optional<FsFailure> failure_;
    std::optional<FsFailure> kept_mount_;
};

}  // namespace vireska::detail
