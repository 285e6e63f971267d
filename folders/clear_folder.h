#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "folders/fs_failure.h"
#include "folders/log_writer.h"

namespace vireska {

enum class ClearOutcome { missing, emptied, failed };

// How the work inside the folder's subfolders is shared out while they are removed; the
// defaults are what the window uses. Windows removes them on the calling thread alone.
struct ClearOptions {
    // Threads removing each subfolder, the caller's included; 0 asks for automatic_clear_threads().
    // They share a subfolder by directories: the subdirectories of a directory are handed out,
    // each removed by one thread and handed out again below it, as long as the descriptor
    // budget covers the threads, while one thread unlinks the directory's files.
    unsigned threads = 0;
    // A directory holding at least this many files has them unlinked by two threads: two gain
    // in one directory, more only wait for each other on its lock in the kernel, and a few
    // files cost more to hand out than they take to unlink. Tests lower it so small trees pair
    // too.
    std::size_t paired_from = 16;
};

// The threads an emptying runs on when ClearOptions::threads is 0, the caller's included:
// eight, or fewer where the descriptor limit cannot seat them.
unsigned automatic_clear_threads();

// What emptying one folder reports, in order: `missing` alone, or `started` followed by `done`
// or, at the first failure, `failed` (the system failed) or `refused` (the emptier would not go
// on: the folder leads out of bounds, or a decision could not be made), with the failure.
struct ClearEvent {
    enum class Kind { missing, started, done, failed, refused };
    Kind kind;
    std::filesystem::path folder;
    std::optional<FsFailure> failure{};
};

// Where the events go. May be called from a worker thread. WindowGone thrown by it ends the
// emptying at once and propagates.
class ClearSink {
  public:
    virtual ~ClearSink() = default;
    virtual void report(const ClearEvent& event) = 0;
};

// Deletes everything inside folder_path and keeps the folder itself; special files lying
// directly inside it stay. Links are removed as links, never followed. A folder named "Logs"
// gets its modification time back once emptied: that time tells which game folder was played
// last (see find_base_folders), and a cleanup must not make a folder look just played.
ClearOutcome clear_folder(const std::filesystem::path& folder_path, ClearSink& sink,
                          const ClearOptions& options = {});

// The log line an event gives in `lang`, with its line break.
std::string clear_line(const ClearEvent& event, std::string_view lang);

// clear_folder with each event written to log_widget as its line in current_lang.
ClearOutcome clear_folder_contents(const std::filesystem::path& folder_path, LogWriter& log_widget,
                                   std::string_view current_lang);
ClearOutcome clear_folder_contents(const std::filesystem::path& folder_path, LogWriter& log_widget,
                                   std::string_view current_lang, const ClearOptions& options);

}  // namespace vireska
