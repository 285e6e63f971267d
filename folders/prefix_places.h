#pragma once

// The game has no Linux version: Linux players run it in a Wine prefix, through Steam's Proton or
// through Wine itself (a plain ~/.wine, Lutris, Bottles), and its Saved Games folder lies inside
// that prefix, at drive_c/users/<user>/Saved Games.

#include <filesystem>
#include <functional>

namespace vireska {

// Steam's id of the game; its Proton prefix is looked in before any other.
inline constexpr const char* kSteamAppId = "223750";

// Calls `look` with each Saved Games folder that exists inside a prefix below `home`, in this
// order, until it answers true: in each Steam library (see steam_libraries) the game's own
// compatdata/223750, then the other compatdata entries in name order (the standalone game added
// to Steam gets a number of its own); then ~/.wine, the prefixes in Lutris's ~/Games, and the
// bottles of Bottles (native, then Flatpak), each in name order, with their users in name order.
// Costs existence tests and a listing of each of those few folders, never a walk.
// True when `look` answered true.
bool look_in_prefixes(const std::filesystem::path& home,
                      const std::function<bool(const std::filesystem::path& saved_games)>& look);

}  // namespace vireska
