#include "folders/search/config_text.h"

#include <system_error>

namespace fs = std::filesystem;

namespace vireska {

std::optional<fs::path> utf8_path(const std::string& text) {
    try {
        return fs::path(std::u8string(text.begin(), text.end()));
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

}  // namespace vireska
