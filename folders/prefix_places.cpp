#include "folders/prefix_places.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "folders/lutris_games.h"
#include "folders/steam_libraries.h"

namespace fs = std::filesystem;

namespace vireska {
namespace {

// The names inside `folder`, in name order; none when it cannot be listed. Compared as text:
// a crowded compatdata holds thousands.
std::vector<fs::path> names_in(const fs::path& folder) {
    std::vector<fs::path::string_type> texts;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        texts.push_back(entries->path().filename().native());
    }
    std::sort(texts.begin(), texts.end());
    return {texts.begin(), texts.end()};
}

using Places = std::vector<fs::path>;

// Proton's prefixes always have the one user "steamuser", so an entry costs no listing.
void add_proton_prefix(const fs::path& compatdata_entry, Places& places) {
    places.push_back(compatdata_entry / "pfx" / "drive_c" / "users" / "steamuser" / "Saved Games");
}

void add_steam_library(const fs::path& library, Places& places) {
    const fs::path compatdata = library / "steamapps" / "compatdata";
    add_proton_prefix(compatdata / kSteamAppId, places);
    for (const fs::path& name : names_in(compatdata)) {
        if (name != kSteamAppId) add_proton_prefix(compatdata / name, places);
    }
}

// Wine names the user folder after the account, which may differ between prefixes.
void add_wine_prefix(const fs::path& prefix, Places& places) {
    for (const fs::path& drive_c : {prefix / "drive_c", prefix / "pfx" / "drive_c"}) {
        const fs::path users = drive_c / "users";
        for (const fs::path& user : names_in(users)) places.push_back(users / user / "Saved Games");
    }
}

void add_each_prefix_of(const fs::path& folder, Places& places) {
    for (const fs::path& name : names_in(folder)) add_wine_prefix(folder / name, places);
}

}  // namespace

std::vector<fs::path> saved_games_in_prefixes(const fs::path& home) {
    Places places;
    for (const fs::path& library : steam_libraries(home)) add_steam_library(library, places);
    add_wine_prefix(home / ".wine", places);
    add_each_prefix_of(home / "Games", places);
    for (const fs::path& prefix : lutris_prefixes(home)) add_wine_prefix(prefix, places);
    add_each_prefix_of(home / "Games" / "umu", places);
    add_each_prefix_of(home / "Games" / "Heroic" / "Prefixes" / "default", places);
    add_each_prefix_of(home / ".local" / "share" / "bottles" / "bottles", places);
    add_each_prefix_of(
        home / ".var" / "app" / "com.usebottles.bottles" / "data" / "bottles" / "bottles", places);
    return places;
}

}  // namespace vireska
