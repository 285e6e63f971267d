#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace vireska {

// The first `max_bytes` bytes of a launcher's settings file, or nothing when it cannot be read
// or is not a regular file: a huge, unreadable or special file (a FIFO, a device) means fewer
// places to look, never a slow start, a hang or a failure.
std::string read_start_of(const std::filesystem::path& file, std::size_t max_bytes);

// A path the launchers write as UTF-8. Where paths are not bytes (Windows), text that is not
// UTF-8 names no folder.
std::optional<std::filesystem::path> utf8_path(const std::string& text);

}  // namespace vireska
