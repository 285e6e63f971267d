#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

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
    // Puts the folder's own modification time back once it is emptied (or its emptying has
    // stopped), through the handle it was emptied by. No other time is touched.
    bool keep_modified_time = false;
};

// The threads an emptying runs on when ClearOptions::threads is 0, the caller's included:
// eight, or fewer where the descriptor limit cannot seat them.
unsigned automatic_clear_threads();

// Deletes everything inside folder_path and keeps the folder itself; special files lying
// directly inside it stay. Links are removed as links, never followed. Reports through
// log_widget in current_lang: the missing line, or the deleting line followed by the
// completion line or, at the first failure, the error line. WindowGone from the writer ends
// the call at once and propagates.
ClearOutcome clear_folder_contents(const std::filesystem::path& folder_path, LogWriter& log_widget,
                                   std::string_view current_lang);
ClearOutcome clear_folder_contents(const std::filesystem::path& folder_path, LogWriter& log_widget,
                                   std::string_view current_lang, const ClearOptions& options);

}  // namespace vireska
