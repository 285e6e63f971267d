#include "folders/search/prefix_places.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

#include "folders/search/folder_identity.h"
#include "folders/search/steam_libraries.h"
#include "folders/sys/helper_threads.h"

#ifdef __linux__
#include "folders/search/lutris_games.h"
#endif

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

// Each library's compatdata is listed, on a few threads where there are thousands of libraries;
// the game's own entry comes first, then the others in name order.
void add_steam_libraries(const std::vector<fs::path>& libraries, Places& places) {
    std::vector<std::optional<DirectoryListing>> listings(libraries.size());
    detail::for_each_shared_when_many(libraries.size(), [&](std::size_t i) {
        listings[i] = list_directory(libraries[i] / "steamapps" / "compatdata");
    });
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        const fs::path compatdata = libraries[i] / "steamapps" / "compatdata";
        std::vector<fs::path::string_type> names;
        if (listings[i]) {
            for (const fs::path& name : listings[i]->names) names.push_back(name.native());
        }
        std::sort(names.begin(), names.end());
        const fs::path::string_type game = fs::path(kSteamAppId).native();
        // Where compatdata cannot be listed, the game's entry may still be reached.
        if (!listings[i] || std::binary_search(names.begin(), names.end(), game)) {
            add_proton_prefix(compatdata / kSteamAppId, places);
        }
        for (const fs::path::string_type& name : names) {
            if (name != game) add_proton_prefix(compatdata / name, places);
        }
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
    add_steam_libraries(steam_libraries(home), places);
    add_wine_prefix(home / ".wine", places);
    add_each_prefix_of(home / "Games", places);
#ifdef __linux__
    for (const fs::path& prefix : lutris_prefixes(home)) add_wine_prefix(prefix, places);
#endif
    add_each_prefix_of(home / "Games" / "umu", places);
    add_each_prefix_of(home / "Games" / "Heroic" / "Prefixes" / "default", places);
    add_each_prefix_of(home / ".local" / "share" / "bottles" / "bottles", places);
    add_each_prefix_of(
        home / ".var" / "app" / "com.usebottles.bottles" / "data" / "bottles" / "bottles", places);
    return places;
}

}  // namespace vireska
