#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vireska {

// A path as UTF-8 text in the platform's native form (backslashes on Windows).
std::string path_text(const std::filesystem::path& path);

// Control characters written as \xNN, so a name holding a line break stays on one log line.
std::string escape_control_chars(std::string_view text);

// A path as it is written into the log: its text with control characters escaped, so that each
// write stays one line whatever the home folder is called.
std::string path_log_text(const std::filesystem::path& path);

}  // namespace vireska
