#pragma once

// Where the game's folder is. Each Saved Games folder the tool knows of is tried in turn, with
// the game's older folder name and then its current one; the first folder that exists is the
// base folder, used exactly as the usual one would be.

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace vireska {

// The game's folder in Saved Games: "DCS.openbeta" on installations from the days of the
// separate open beta, "DCS" on every other (and on every Steam installation).
inline constexpr std::array<std::string_view, 2> GAME_FOLDER_NAMES{"DCS.openbeta", "DCS"};

// The places beyond the home folder's own Saved Games that this system has.
struct PlacesToLook {
    // On Windows, the Saved Games known folder, wherever the user moved it.
    std::optional<std::filesystem::path> saved_games_known_folder;
    // On Linux, the Proton and Wine prefixes the game runs in (see prefix_places.h).
    bool wine_and_proton_prefixes = false;
};

struct BaseFolderSearch {
    // The first that exists; when none does, the usual place, which the start-up check then
    // reports missing.
    std::filesystem::path base_folder;
    // When none exists: every other folder looked for, in order, for the error box.
    std::vector<std::filesystem::path> also_looked_in;
};

// Tries, in order, `home` / "Saved Games", then the known folder, then the prefixes, each with
// every name of GAME_FOLDER_NAMES before the next place. Only existence tests and listings of a
// few known folders; never a walk.
BaseFolderSearch find_base_folder(const std::filesystem::path& home, const PlacesToLook& places);

// What this system has: the known folder on Windows, the prefixes on Linux.
PlacesToLook places_to_look();

// On Windows the Saved Games known folder, wherever the user moved it; nullopt elsewhere, or
// when the system knows none.
std::optional<std::filesystem::path> saved_games_folder();

}  // namespace vireska
