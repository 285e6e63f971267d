#pragma once

// Where the game's folder is: in Saved Games below the home, as the game makes it, or in the
// Saved Games folder a player moved elsewhere (on Windows, its Properties, Location).

#include <filesystem>
#include <optional>
#include <vector>

namespace vireska {

struct BaseFolderSearch {
    std::filesystem::path base_folder;
    // The other places looked at, for the error box should the base folder not exist.
    std::vector<std::filesystem::path> also_looked_in;
};

// `home` / "Saved Games" / "DCS.openbeta" when it exists. Else "DCS.openbeta" in
// `saved_games`, the Saved Games folder where the system says it is now, when that exists. Else
// the first again, which the start-up check then reports missing.
BaseFolderSearch find_base_folder(const std::filesystem::path& home,
                                  const std::optional<std::filesystem::path>& saved_games);

// On Windows the Saved Games known folder, wherever the user moved it; nullopt elsewhere, or
// when the system knows none.
std::optional<std::filesystem::path> saved_games_folder();

}  // namespace vireska
