#include "folders/base_folder.h"

#include <system_error>

#include "folders/folder_info.h"
#include "folders/prefix_places.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// The known-folder headers need <windows.h> first.
#include <knownfolders.h>
#include <shlobj.h>
#endif

namespace fs = std::filesystem;

namespace vireska {
namespace {

// Whether two paths name the same place as written; Windows names match whatever their case.
bool same_place(const fs::path& a, const fs::path& b) {
    const fs::path::string_type x = a.lexically_normal().native();
    const fs::path::string_type y = b.lexically_normal().native();
#ifdef _WIN32
    return ::CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(),
                                  static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
#else
    return x == y;
#endif
}

class Search {
  public:
    // True once a Saved Games folder holds the game's folder, under either name.
    bool look_in(const fs::path& saved_games) {
        for (const std::string_view name : GAME_FOLDER_NAMES) {
            const fs::path candidate = saved_games / name;
            // Follows links, like the start-up check. A place that cannot even be asked about
            // counts as absent, so the search goes on and the box names it.
            std::error_code error;
            if (fs::is_directory(candidate, error)) {
                found_ = candidate;
                return true;
            }
            looked_in_.push_back(candidate);
        }
        return false;
    }

    BaseFolderSearch result(const fs::path& usual) && {
        if (found_) return {*found_, {}};
        // The usual place, always looked in first, leads the box on a line of its own.
        if (!looked_in_.empty() && looked_in_.front() == usual)
            looked_in_.erase(looked_in_.begin());
        return {usual, std::move(looked_in_)};
    }

  private:
    std::optional<fs::path> found_;
    std::vector<fs::path> looked_in_;
};

}  // namespace

BaseFolderSearch find_base_folder(const fs::path& home, const PlacesToLook& places) {
    const fs::path usual = base_folder_under(home);
    const fs::path usual_saved_games = usual.parent_path();
    const std::optional<fs::path>& known = places.saved_games_known_folder;

    Search search;
    bool found = search.look_in(usual_saved_games);
    if (!found && known && !same_place(*known, usual_saved_games)) found = search.look_in(*known);
    if (!found && places.wine_and_proton_prefixes) {
        look_in_prefixes(
            home, [&search](const fs::path& saved_games) { return search.look_in(saved_games); });
    }
    return std::move(search).result(usual);
}

PlacesToLook places_to_look() {
    PlacesToLook places;
    places.saved_games_known_folder = saved_games_folder();
#ifdef __linux__
    places.wine_and_proton_prefixes = true;
#endif
    return places;
}

std::optional<fs::path> saved_games_folder() {
#ifdef _WIN32
    PWSTR path = nullptr;
    // Where it is said to be, whether or not it is there, so that the error box can name it.
    const HRESULT result =
        ::SHGetKnownFolderPath(FOLDERID_SavedGames, KF_FLAG_DONT_VERIFY, nullptr, &path);
    std::optional<fs::path> folder;
    if (SUCCEEDED(result) && path != nullptr && *path != L'\0') folder = fs::path(path);
    ::CoTaskMemFree(path);
    return folder;
#else
    return std::nullopt;
#endif
}

}  // namespace vireska
