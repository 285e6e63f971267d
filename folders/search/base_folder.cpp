#include "folders/base_folder.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>

#include "folders/folder_info.h"
#include "folders/search/folder_identity.h"
#include "folders/search/prefix_places.h"
#include "folders/sys/helper_threads.h"

#ifdef _WIN32
#include <windows.h>
// The known-folder headers need <windows.h> first.
#include <knownfolders.h>
#include <shlobj.h>
#endif

namespace fs = std::filesystem;

namespace vireska {
namespace {

// How far ahead of our clock a file server's may run before its times count as the future.
constexpr std::chrono::minutes kClockSlack{1};

#ifdef _WIN32
bool same_text(std::wstring_view a, std::wstring_view b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}
#else
bool same_text(std::string_view a, std::string_view b) {
    return a == b;
}
#endif

// Whether two paths name the same place as written; Windows names match whatever their case.
bool same_place(const fs::path& a, const fs::path& b) {
    return same_text(a.lexically_normal().native(), b.lexically_normal().native());
}

// When the game last used this folder: the time its Logs/dcs.log was written, which the game
// does all through a session; where there is none, the time of its Logs folder, where the game
// makes the log. A cleanup puts Logs's time back, so it never moves a folder up or down, and a
// backup restored with new folder times keeps its logs' old ones. A time in the future (a clock
// that was wrong, a copy from another machine) says nothing of when the game ran: unknown, as
// is a folder with neither.
std::optional<fs::file_time_type> last_played(const fs::path& game_folder) {
    const fs::path logs = game_folder / "Logs";
    std::error_code error;
    fs::path written = logs / "dcs.log";
    if (!fs::is_regular_file(written, error)) {
        written = logs;
        if (!fs::is_directory(written, error)) return std::nullopt;
    }
    const fs::file_time_type time = fs::last_write_time(written, error);
    if (error || time > fs::file_time_type::clock::now() + kClockSlack) return std::nullopt;
    return time;
}

class Search {
  public:
    // Saved Games folders that the player may not have are looked in only when they exist, so
    // the error box names only places that could have held the game.
    void look_in(const fs::path& saved_games, bool named_if_missing) {
        look_in(saved_games, list_directory(saved_games), named_if_missing);
    }

    // As above, with the folder listed already.
    void look_in(const fs::path& saved_games, std::optional<DirectoryListing> listing,
                 bool named_if_missing) {
        if (!listing && !named_if_missing) return;
        if (listing && !places_seen_.first_visit(listing->identity)) return;
        looked_in_.push_back(saved_games);
        if (!listing) return;

        std::vector<fs::path>& names = listing->names;
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [](const fs::path& name) { return !is_game_folder_name(name); }),
                    names.end());
        // The two names the game has always used keep their old precedence, DCS.openbeta
        // before DCS; every other variant follows in name order.
        const auto rank = [](const fs::path& name) {
            const auto known = std::find_if(
                std::begin(GAME_FOLDER_NAMES), std::end(GAME_FOLDER_NAMES),
                [&name](std::string_view known_name) { return name == fs::path(known_name); });
            return known - std::begin(GAME_FOLDER_NAMES);
        };
        std::sort(names.begin(), names.end(), [&rank](const fs::path& a, const fs::path& b) {
            return std::pair(rank(a), a) < std::pair(rank(b), b);
        });
        for (const fs::path& name : names) {
            // Follows links, like the start-up check; a file with the name is no game folder.
            const fs::path folder = saved_games / name;
            const std::optional<FolderIdentity> identity = directory_identity(folder);
            if (!identity || !folders_seen_.first_visit(*identity)) continue;
            found_.push_back({folder, last_played(folder)});
        }
    }

    BaseFolderSearch result(const fs::path& usual) && {
        if (found_.empty()) {
            std::vector<fs::path> also_looked_in;
            for (const fs::path& saved_games : looked_in_) {
                for (const std::string_view name : GAME_FOLDER_NAMES) {
                    const fs::path folder = saved_games / name;
                    // The usual place, always looked in first, leads the box on a line of its own.
                    if (folder != usual) also_looked_in.push_back(folder);
                }
            }
            return {{usual}, std::move(also_looked_in)};
        }
        // Stable, so folders played at the same moment, and those never played, keep the order
        // in which they were found.
        std::stable_sort(found_.begin(), found_.end(), [](const Found& a, const Found& b) {
            if (a.played && b.played) return *a.played > *b.played;
            return a.played.has_value() && !b.played.has_value();
        });
        BaseFolderSearch search;
        for (Found& found : found_) search.base_folders.push_back(std::move(found.folder));
        return search;
    }

  private:
    struct Found {
        fs::path folder;
        std::optional<fs::file_time_type> played;
    };

    FoldersSeen places_seen_;
    FoldersSeen folders_seen_;
    std::vector<Found> found_;
    std::vector<fs::path> looked_in_;  // Saved Games folders, each once
};

// Lists every folder of `places`, on a few threads where there are many: a crowded home has
// thousands of prefixes. What is found is then taken in order, as if listed one after the other.
std::vector<std::optional<DirectoryListing>> list_each(const std::vector<fs::path>& places) {
    std::vector<std::optional<DirectoryListing>> listings(places.size());
    detail::for_each_shared_when_many(
        places.size(), [&](std::size_t i) { listings[i] = list_directory(places[i]); });
    return listings;
}

}  // namespace

bool is_game_folder_name(const fs::path& name) {
    const fs::path::string_type& text = name.native();
    const fs::path::string_type game = fs::path("DCS").native();
    if (text.size() < game.size() || !same_text(text.substr(0, game.size()), game)) return false;
    return text.size() == game.size() ||
           (text[game.size()] == '.' && text.size() > game.size() + 1);
}

BaseFolderSearch find_base_folders(const fs::path& home, const PlacesToLook& places) {
    const fs::path usual = base_folder_under(home);
    const fs::path usual_saved_games = usual.parent_path();
    const std::optional<fs::path>& known = places.saved_games_known_folder;

    Search search;
    search.look_in(usual_saved_games, true);
    if (known && !same_place(*known, usual_saved_games)) search.look_in(*known, true);
    if (places.wine_and_proton_prefixes) {
        const std::vector<fs::path> prefixes = saved_games_in_prefixes(home);
        std::vector<std::optional<DirectoryListing>> listings = list_each(prefixes);
        for (std::size_t i = 0; i < prefixes.size(); ++i) {
            search.look_in(prefixes[i], std::move(listings[i]), false);
        }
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
