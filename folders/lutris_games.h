#pragma once

// Lutris keeps one YAML file per game; a game run through Wine names its own prefix there, as
// the `prefix` key of its `game` section, wherever the player put it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vireska {

// The value of `game:` → `prefix:` in the text of one game file. Reads only block mappings as
// Lutris writes them, plain or quoted scalars; anything else, or no such key, gives nullopt,
// never an error.
std::optional<std::string> read_lutris_prefix(std::string_view yml_text);

// The prefixes that the game files of every Lutris below `home` name (the native one's
// ~/.local/share/lutris and older ~/.config/lutris, and the Flatpak's), in that order and in name
// order within each. A leading "~/" stands for `home`; relative paths are left out.
std::vector<std::filesystem::path> lutris_prefixes(const std::filesystem::path& home);

}  // namespace vireska
