#include "folders/path_text.h"

#include <cstdio>
#include <optional>

namespace vireska {
namespace {

struct Decoded {
    char32_t code_point;
    std::size_t length;
};

// The character a well-formed UTF-8 sequence at the start of `text` encodes; nullopt for a byte
// that begins none (the log area shows such a byte as a replacement character, on its line).
std::optional<Decoded> decode_utf8(std::string_view text) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t code_point = 0;
    char32_t smallest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        smallest = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
        code_point = (code_point << 6) | (byte(i) & 0x3F);
    }
    const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    if (code_point < smallest || surrogate || code_point > 0x10FFFF) return std::nullopt;
    return Decoded{code_point, length};
}

// Characters that end a line or a paragraph of the log area, or that its text document keeps
// for itself, and the other controls, which show as nothing: C0 and DEL; C1, NEL among them;
// the line and paragraph separators; and the noncharacters, two of which (U+FDD0, U+FDD1) Qt
// takes for the start and end of a frame, and so of a paragraph.
bool breaks_a_log_line(char32_t c) {
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    const bool separator = c == 0x2028 || c == 0x2029;
    const bool noncharacter = (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
    return control || separator || noncharacter;
}

void append_escaped(std::string& escaped, std::string_view bytes) {
    for (const char c : bytes) {
        char code[5];
        std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(c));
        escaped += code;
    }
}

}  // namespace

std::string path_text(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

std::string escape_control_chars(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.front());
        std::size_t length = 1;
        bool escape = false;
        if (byte < 0x80) {
            escape = breaks_a_log_line(byte);
        } else if (const std::optional<Decoded> decoded = decode_utf8(text)) {
            length = decoded->length;
            escape = breaks_a_log_line(decoded->code_point);
        }
        if (escape) {
            append_escaped(escaped, text.substr(0, length));
        } else {
            escaped += text.substr(0, length);
        }
        text.remove_prefix(length);
    }
    return escaped;
}

std::string path_log_text(const std::filesystem::path& path) {
    return escape_control_chars(path_text(path));
}

}  // namespace vireska
