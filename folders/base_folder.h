#pragma once

// Where the game's folders are. Players often have more than one: an old DCS.openbeta left
// beside the live DCS, a dedicated server's DCS.dcs_serverrelease beside the client, a Proton
// prefix beside a Lutris one. Every place the tool knows of is looked in, and every game folder
// found there is a base folder the window can show.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace vireska {

// The names the error box gives for each place looked in when no game folder is anywhere:
// "DCS.openbeta" of installations from the days of the separate open beta, "DCS" of every other
// (and of every Steam installation).
inline constexpr std::string_view GAME_FOLDER_NAMES[] = {"DCS.openbeta", "DCS"};

// True for a game folder's name: "DCS", or "DCS." followed by the installation's variant
// (openbeta, openalpha, dcs_serverrelease, any updater branch). On Windows case does not matter,
// as the platform compares names. Not "DCS_F4E" (one module's data) nor "DCSWorld".
bool is_game_folder_name(const std::filesystem::path& name);

// The places beyond the home folder's own Saved Games that this system has.
struct PlacesToLook {
    // On Windows, the Saved Games known folder, wherever the user moved it.
    std::optional<std::filesystem::path> saved_games_known_folder;
    // On Linux, the Proton and Wine prefixes the game runs in (see prefix_places.h).
    bool wine_and_proton_prefixes = false;
};

struct BaseFolderSearch {
    // Every game folder found, each once, the one the game used last first; when none is found,
    // the usual place alone, which the start-up check then reports missing.
    std::vector<std::filesystem::path> base_folders;
    // When none is found: every other folder looked for, in order, for the error box.
    std::vector<std::filesystem::path> also_looked_in;
};

// Looks in `home` / "Saved Games", then the known folder, then the prefixes' Saved Games
// folders, each once however often it is reached. In each, every directory with a game folder's
// name counts, links followed: DCS.openbeta, DCS, then the others in name order; a folder
// reached twice is listed once, by identity.
// They are then ordered by their last use, newest first: the time their Logs/dcs.log was
// written, else, without one, their Logs folder's (which a cleanup puts back after emptying
// it); those with neither, or with a time in the future, follow in the order found. Only
// existence tests and listings of a few known folders; never a walk.
BaseFolderSearch find_base_folders(const std::filesystem::path& home, const PlacesToLook& places);

// What this system has: the known folder on Windows, the prefixes on Linux.
PlacesToLook places_to_look();

// On Windows the Saved Games known folder, wherever the user moved it; nullopt elsewhere, or
// when the system knows none.
std::optional<std::filesystem::path> saved_games_folder();

}  // namespace vireska
