#pragma once

#include <filesystem>
#include <string_view>

#include "folders/log_writer.h"

namespace vireska {

enum class ClearOutcome { missing, emptied, failed };

// Deletes everything inside folder_path and keeps the folder itself; special files lying
// directly inside it stay. Links are removed as links, never followed. Reports through
// log_widget in current_lang: the missing line, or the deleting line followed by the
// completion line or, at the first failure, the error line. WindowGone from the writer ends
// the call at once and propagates.
ClearOutcome clear_folder_contents(const std::filesystem::path& folder_path, LogWriter& log_widget,
                                   std::string_view current_lang);

}  // namespace vireska
