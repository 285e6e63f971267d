#pragma once

// Where Steam keeps its games on Linux: its own folder, wherever the native, Flatpak or Snap
// package put it, and every further library the player added (a second disk, say), as listed in
// the Steam folder's steamapps/libraryfolders.vdf.

#include <filesystem>
#include <string_view>
#include <vector>

namespace vireska {

// The "path" values of a libraryfolders.vdf text, in the order written (the older form, whose
// numbered keys name the paths directly, too). Tolerant: a malformed or truncated text gives
// whatever well-formed paths it holds before the fault, never an error; relative paths, which
// would depend on the working directory, are left out.
std::vector<std::filesystem::path> read_library_folders(std::string_view vdf_text);

// The Steam libraries below `home`, in the order to look in them: each Steam folder that exists,
// followed by the libraries its libraryfolders.vdf lists. A library reached twice (through
// ~/.steam/steam and ~/.local/share/Steam, say) is given once, as first reached; one that does
// not exist, a dangling link included, is left out.
std::vector<std::filesystem::path> steam_libraries(const std::filesystem::path& home);

}  // namespace vireska
