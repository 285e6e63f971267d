#pragma once

// The game has no Linux version: Linux players run it in a Wine prefix, through Steam's Proton or
// through Wine itself (a plain ~/.wine, Lutris, umu, Heroic, Bottles), and its Saved Games folder
// lies inside that prefix, at drive_c/users/<user>/Saved Games.

#include <filesystem>
#include <vector>

namespace vireska {

// Steam's id of the game; its Proton prefix is looked in before any other.
inline constexpr const char* kSteamAppId = "223750";

// The Saved Games folders of the prefixes below `home`, in the order to look in them: in each
// Steam library (see steam_libraries) the game's own compatdata/223750, then the other compatdata
// entries in name order (the standalone game added to Steam gets a number of its own); then
// ~/.wine; the prefixes in ~/Games (Lutris's default place); the prefix of each Lutris game (see
// lutris_games; on Linux only, where Lutris runs); umu's prefixes in ~/Games/umu; Heroic's in
// ~/Games/Heroic/Prefixes/default; the bottles of Bottles (native, then Flatpak). Folders are in
// name order, users too. A prefix made by Proton outside Steam (umu, Heroic, Lutris) may hold its
// drive_c in pfx/, so both are named. Only the Wine prefixes' users folders are listed, so a folder
// named here need not exist. Costs existence tests and listings of those few folders, never a walk.
std::vector<std::filesystem::path> saved_games_in_prefixes(const std::filesystem::path& home);

}  // namespace vireska
