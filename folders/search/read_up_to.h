#pragma once

// Internal to the search: reading a settings file by steps up to a limit, which each platform's
// config_text file gives its own read call.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

namespace vireska::detail {

// Grows by steps, so a small file costs a small buffer whatever the limit.
inline constexpr std::size_t kFirstStep = 16 * 1024;

// Reads until the end, `max_bytes` or a failure (nullopt) with `read_some(buffer, size)`, which
// gives the bytes read, 0 at the end, or a negative number on failure.
template <class ReadSome>
std::optional<std::string> read_up_to(std::size_t max_bytes, ReadSome read_some) {
    std::string text;
    std::size_t length = 0;
    while (length < max_bytes) {
        if (length == text.size())
            text.resize(std::min(max_bytes, std::max(kFirstStep, 2 * length)));
        const long long got = read_some(text.data() + length, text.size() - length);
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
    text.resize(length);
    return text;
}

}  // namespace vireska::detail
