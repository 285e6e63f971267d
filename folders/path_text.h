#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vireska {

// A path as UTF-8 text in the platform's native form (backslashes on Windows).
std::string path_text(const std::filesystem::path& path);

// Every character that could end a log line or show as nothing written as the \xNN of each of
// its UTF-8 bytes, so a name holding one stays on one line: C0 and C1 controls and DEL, the line
// and paragraph separators U+2028 and U+2029, and the noncharacters (U+FDD0..U+FDEF, and the
// last two of every plane). Bytes that are not UTF-8 stay as they are.
std::string escape_control_chars(std::string_view text);

// A path as it is written into the log: its text with control characters escaped, so that each
// write stays one line whatever the home folder is called.
std::string path_log_text(const std::filesystem::path& path);

}  // namespace vireska
