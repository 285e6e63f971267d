#pragma once

// Lutris keeps one YAML file per game; a game run through Wine names its own prefix there, as
// the `prefix` key of its `game` section, wherever the player put it. Lutris runs on Linux only,
// and so this is built there only.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vireska {

// The value of `game:` → `prefix:` in the text of one game file, as Lutris itself reads it (it
// loads the file with PyYAML, whose parser is libyaml's): any YAML, escapes decoded, folded
// lines joined, a later key winning over an earlier one. nullopt, never an error, where PyYAML's
// safe loader would refuse the text (malformed, not UTF-8, cut short, several documents, a tag
// or alias it does not know, a mapping or list as a key), where the text nests deeper than 64
// levels (no Lutris file does), where the game section or its prefix is missing, null or empty,
// where the prefix is no text (a list, a mapping, bytes), or where the game section is given by
// an alias (which PyYAML never writes).
std::optional<std::string> read_lutris_prefix(std::string_view yml_text);

// The prefixes that the game files of every Lutris below `home` name (the native one's
// ~/.local/share/lutris and older ~/.config/lutris, and the Flatpak's), in that order and in name
// order within each. A leading "~/" stands for `home`; relative paths are left out. A game file
// that is not a regular file, or is larger than a game file ever is, names nothing.
std::vector<std::filesystem::path> lutris_prefixes(const std::filesystem::path& home);

}  // namespace vireska
