#pragma once

#include <map>
#include <string>
#include <string_view>

namespace vireska {

inline constexpr std::string_view LANG_EL = "el";
inline constexpr std::string_view LANG_EN = "en";

// One language's texts by key.
using TextTable = std::map<std::string, std::string, std::less<>>;

// Language code ("el", "en") to its table. Read-only, so any thread may read it.
extern const std::map<std::string, TextTable, std::less<>> TEXTS;

// Lookups for code that holds a language code (workers); throw std::out_of_range on a code or
// key that is not in the catalogue, which is a programming error.
const TextTable& text_table(std::string_view lang);
const std::string& text(std::string_view lang, std::string_view key);

}  // namespace vireska
