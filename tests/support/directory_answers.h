#pragma once

// What a file system answers when a walk reads a directory, replayed through the walks' table of
// directory calls: no entry types at all (DT_UNKNOWN for every entry, as XFS made without ftype
// and some network and FUSE file systems answer), a tree that another program changes at the
// moment a walk has read one directory's listing to its end, between two steps of the walk, and
// a directory whose listing fails (a disk or network error).

#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "folders/walk/directory_calls_posix.h"

namespace vireska::testing {

// A change made to the tree once, when the listing of `directory` has first been read to its end.
struct Meanwhile {
    std::filesystem::path directory;
    std::function<void()> change;
};

// Puts the answers in place for the life of the object. One at a time.
class DirectoryAnswers {
  public:
    explicit DirectoryAnswers(bool no_entry_types, std::optional<Meanwhile> meanwhile = {}) {
        State& s = state();
        s.failing = false;
        s.failed = false;
        s.no_entry_types = no_entry_types;
        s.meanwhile = std::move(meanwhile);
        s.made = false;
        s.reached = false;
        s.failing_waits = false;
        struct stat status {};
        s.watching = s.meanwhile && ::stat(s.meanwhile->directory.c_str(), &status) == 0;
        s.device = status.st_dev;
        s.inode = status.st_ino;
        detail::use_directory_calls(&calls());
    }
    ~DirectoryAnswers() {
        detail::use_directory_calls(nullptr);
        state().meanwhile.reset();
    }
    DirectoryAnswers(const DirectoryAnswers&) = delete;
    DirectoryAnswers& operator=(const DirectoryAnswers&) = delete;

    // Whether the change was made: a walk that never read the directory did not meet it.
    bool changed() const { return state().made; }

    // From now on, reading `directory` fails with EIO; with `after_watched`, only once the
    // watched directory's listing has been read to its end (20 seconds at most), so that the
    // two happen on two threads in that order however the threads are scheduled.
    void fail_to_list(const std::filesystem::path& directory, bool after_watched = false) {
        State& s = state();
        struct stat status {};
        if (::stat(directory.c_str(), &status) != 0) return;
        s.failing_device = status.st_dev;
        s.failing_inode = status.st_ino;
        s.failing_waits = after_watched;
        s.failing = true;
    }

    // Waits until a walk has been told that the listing failed; false after `most`.
    bool wait_for_failed_listing(std::chrono::milliseconds most) const {
        State& s = state();
        std::unique_lock lock(s.failed_mutex);
        return s.failed_told.wait_for(lock, most, [&s] { return s.failed; });
    }

  private:
    struct State {
        bool no_entry_types = false;
        std::optional<Meanwhile> meanwhile;
        bool watching = false;
        dev_t device = 0;
        ino_t inode = 0;
        std::mutex mutex;
        std::atomic<bool> made{false};
        std::atomic<bool> failing{false};
        dev_t failing_device = 0;
        ino_t failing_inode = 0;
        std::mutex failed_mutex;
        std::condition_variable failed_told;
        bool failed = false;
        bool failing_waits = false;
        std::mutex reached_mutex;
        std::condition_variable reached_told;
        bool reached = false;
    };

    static State& state() {
        static State s;
        return s;
    }

    static dirent* read_entry(DIR* stream) {
        State& s = state();
        struct stat listed {};
        if (s.failing && ::fstat(::dirfd(stream), &listed) == 0 &&
            listed.st_dev == s.failing_device && listed.st_ino == s.failing_inode) {
            if (s.failing_waits && s.watching) {
                std::unique_lock lock(s.reached_mutex);
                s.reached_told.wait_for(lock, std::chrono::seconds(20), [&s] { return s.reached; });
            }
            {
                const std::lock_guard lock(s.failed_mutex);
                s.failed = true;
            }
            s.failed_told.notify_all();
            errno = EIO;
            return nullptr;
        }
        dirent* const entry = detail::system_directory_calls().readdir(stream);
        if (entry != nullptr) {
            if (s.no_entry_types) entry->d_type = DT_UNKNOWN;
            return entry;
        }
        const int error = errno;
        struct stat status {};
        if (s.watching && !s.made && ::fstat(::dirfd(stream), &status) == 0 &&
            status.st_dev == s.device && status.st_ino == s.inode) {
            {
                const std::lock_guard reached(s.reached_mutex);
                s.reached = true;
            }
            s.reached_told.notify_all();
            const std::lock_guard lock(s.mutex);
            if (!s.made.exchange(true)) s.meanwhile->change();
        }
        errno = error;
        return nullptr;
    }

    static const detail::DirectoryCalls& calls() {
        static const detail::DirectoryCalls answered{read_entry};
        return answered;
    }
};

}  // namespace vireska::testing
