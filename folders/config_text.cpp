/*
 * Reads the start of a file and converts UTF-8 text to a path, with an unopenable file giving an
 * empty string.
 */
#include "folders/config_text.h"

#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace vireska {

std::string read_start_of(const fs::path& file, std::size_t max_bytes) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return {};
    std::string text(max_bytes, '\0');
    stream.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Cuts the unfilled zeros: a 10-byte file with max_bytes 64 yields 10 bytes.
    text.resize(static_cast<std::size_t>(stream.gcount()));
    return text;
}

std::optional<fs::path> utf8_path(const std::string& text) {
    try {
        // char8_t makes the path read the bytes as UTF-8, whatever the narrow encoding.
        return fs::path(std::u8string(text.begin(), text.end()));
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

}  // namespace vireska
