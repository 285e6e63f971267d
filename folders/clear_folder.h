#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "folders/log_writer.h"

namespace vireska {

enum class ClearOutcome { missing, emptied, failed };

// How the files inside the folder's subfolders are shared out while they are removed; the
// defaults are what the window uses. Windows removes them on the calling thread alone.
struct ClearOptions {
    // Threads removing each subfolder, the caller's included; 0 picks a small number bounded by
    // the hardware, as measuring does. They share the files of every directory the caller's
    // walk reaches, and the subdirectories of one with several as long as the descriptor budget
    // covers another thread; each subdirectory handed out is then removed whole by one thread.
    unsigned threads = 0;
    // A directory holding fewer files than this has them removed by the calling thread alone:
    // handing them out would cost more than it saves. Tests lower it so small trees share too.
    std::size_t shared_from = 16;
};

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
