// What a log line shows of a name: every character that could split the line or hide is written
// as the \xNN of its UTF-8 bytes; everything else, Greek and emoji included, as it is.
#include "folders/path_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

namespace vireska {
namespace {

// The UTF-8 bytes of one character.
std::string utf8(char32_t c) {
    std::string text;
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    return text;
}

TEST(EscapeControlChars, EscapesWhatCouldSplitOrHideALine) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain/Saved Games/DCS", "plain/Saved Games/DCS"},
        {"a\nb\r\tc", "a\\x0Ab\\x0D\\x09c"},
        {std::string("nul\0", 4), "nul\\x00"},
        {"\v\f\x1c\x1d\x1e\x1f\x7f", "\\x0B\\x0C\\x1C\\x1D\\x1E\\x1F\\x7F"},
        {"Παιχνίδια/Jeux vidéo/✈️ DCS 🛩",
         "Παιχνίδια/Jeux vidéo/✈️ DCS 🛩"},
        // C1 controls, NEL among them; the no-break space after them is a letter.
        {"a" + utf8(0x85) + "b", "a\\xC2\\x85b"},
        {utf8(0x80) + utf8(0x9F) + utf8(0xA0), "\\xC2\\x80\\xC2\\x9F" + utf8(0xA0)},
        {"line" + utf8(0x2028) + "paragraph" + utf8(0x2029),
         "line\\xE2\\x80\\xA8paragraph\\xE2\\x80\\xA9"},
        {utf8(0x2027) + utf8(0x202A), utf8(0x2027) + utf8(0x202A)},
        // Noncharacters, the frame marks Qt keeps for itself first.
        {utf8(0xFDD0) + utf8(0xFDD1) + utf8(0xFDEF),
         "\\xEF\\xB7\\x90\\xEF\\xB7\\x91\\xEF\\xB7\\xAF"},
        {utf8(0xFDCF) + utf8(0xFDF0) + utf8(0xFFFD), utf8(0xFDCF) + utf8(0xFDF0) + utf8(0xFFFD)},
        {utf8(0xFFFE) + utf8(0xFFFF), "\\xEF\\xBF\\xBE\\xEF\\xBF\\xBF"},
        {utf8(0x1FFFE) + utf8(0x10FFFF), "\\xF0\\x9F\\xBF\\xBE\\xF4\\x8F\\xBF\\xBF"},
        {utf8(0x1FFFD) + utf8(0x10FFFD), utf8(0x1FFFD) + utf8(0x10FFFD)},
        // Bytes that are no UTF-8 stay, and what follows them is still read.
        {"\xff\xfe" + utf8(0x2028), "\xff\xfe\\xE2\\x80\\xA8"},
        {"\xe2\x80", "\xe2\x80"},
        {"\xe2\x80\n", "\xe2\x80\\x0A"},
        {"\xc0\x8a\xed\xa0\x80", "\xc0\x8a\xed\xa0\x80"},  // an overlong line break, a surrogate
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(escape_control_chars(text), expected) << text;
    }
}

// Every character, one at a time: only the controls, the two separators and the noncharacters
// are escaped, and an escape is always the \xNN of each of its bytes.
TEST(EscapeControlChars, EveryCharacterOnItsOwn) {
    int escaped = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::string text = utf8(c);
        const std::string result = escape_control_chars(text);
        if (result == text) continue;
        ++escaped;
        std::string expected;
        for (const char byte : text) {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(byte));
            expected += code;
        }
        ASSERT_EQ(result, expected) << std::hex << static_cast<unsigned long>(c);
    }
    // 33 C0 and DEL, 32 C1, 2 separators, 32 + 2 * 17 noncharacters.
    EXPECT_EQ(escaped, 33 + 32 + 2 + 32 + 34);
}

}  // namespace
}  // namespace vireska
