/*
 * Turns a byte count into short text by dividing by 1024 until it fits a unit.
 */
#include "folders/format_size.h"

#include <array>
#include <charconv>
#include <iterator>
#include <string_view>

namespace vireska {

std::string format_size(std::uint64_t size_bytes) {
    if (size_bytes == 0) return "0 Bytes";

    static constexpr std::array<std::string_view, 5> units = {"Bytes", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(size_bytes);
    std::size_t unit = 0;
    // 1536 becomes 1.5 with unit 1, giving "1.5 KB"; the second test stops at TB, so larger values
    // just grow.
    while (value >= 1024.0 && unit + 1 < units.size()) {
        value /= 1024.0;
        ++unit;
    }

    // to_chars rounds the exact binary value correctly and ignores the locale; printf does not.
    std::array<char, 64> digits{};
    // The largest input gives 16777216.0, ten characters, so the buffer cannot run out.
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                      std::chars_format::fixed, 1);
    std::string text(digits.data(), result.ptr);
    text += ' ';
    text += units[unit];
    return text;
}

}  // namespace vireska
