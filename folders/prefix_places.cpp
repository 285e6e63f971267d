#include "folders/prefix_places.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "folders/steam_libraries.h"

namespace fs = std::filesystem;

namespace vireska {
namespace {

bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// The names inside `folder`, in name order; none when it cannot be listed.
std::vector<fs::path> names_in(const fs::path& folder) {
    std::vector<fs::path> names;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        names.push_back(entries->path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
}

using Look = std::function<bool(const fs::path&)>;

bool look_if_there(const fs::path& saved_games, const Look& look) {
    return is_folder(saved_games) && look(saved_games);
}

// Proton's prefixes always have the one user "steamuser", so an entry costs one test.
bool look_in_proton_prefix(const fs::path& compatdata_entry, const Look& look) {
    return look_if_there(
        compatdata_entry / "pfx" / "drive_c" / "users" / "steamuser" / "Saved Games", look);
}

bool look_in_steam_library(const fs::path& library, const Look& look) {
    const fs::path compatdata = library / "steamapps" / "compatdata";
    if (look_in_proton_prefix(compatdata / kSteamAppId, look)) return true;
    if (!is_folder(compatdata)) return false;
    for (const fs::path& name : names_in(compatdata)) {
        if (name == kSteamAppId) continue;
        if (look_in_proton_prefix(compatdata / name, look)) return true;
    }
    return false;
}

// Wine names the user folder after the account, which may differ between prefixes.
bool look_in_wine_prefix(const fs::path& prefix, const Look& look) {
    const fs::path users = prefix / "drive_c" / "users";
    if (!is_folder(users)) return false;
    for (const fs::path& user : names_in(users)) {
        if (look_if_there(users / user / "Saved Games", look)) return true;
    }
    return false;
}

bool look_in_each_prefix_of(const fs::path& folder, const Look& look) {
    if (!is_folder(folder)) return false;
    for (const fs::path& name : names_in(folder)) {
        if (look_in_wine_prefix(folder / name, look)) return true;
    }
    return false;
}

}  // namespace

bool look_in_prefixes(const fs::path& home, const Look& look) {
    for (const fs::path& library : steam_libraries(home)) {
        if (look_in_steam_library(library, look)) return true;
    }
    return look_in_wine_prefix(home / ".wine", look) ||
           look_in_each_prefix_of(home / "Games", look) ||
           look_in_each_prefix_of(home / ".local" / "share" / "bottles" / "bottles", look) ||
           look_in_each_prefix_of(
               home / ".var" / "app" / "com.usebottles.bottles" / "data" / "bottles" / "bottles",
               look);
}

}  // namespace vireska
