#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vireska {

// A path as UTF-8 text in the platform's native form (backslashes on Windows).
std::string path_text(const std::filesystem::path& path);

// Control characters written as \xNN, so a name holding a line break stays on one log line.
std::string escape_control_chars(std::string_view text);

}  // namespace vireska
