// Times the start-up search for the game's folders, which visits every place at every start:
// first on a typical player's home (one Steam library with about 20 Proton prefixes, two game
// folders: the live DCS, played last, and an old DCS.openbeta in the game's prefix); then on a
// home with a few thousand Proton prefixes, as a player who has tried many games through Steam
// has: 3,000 compatdata entries in the Steam folder and 1,000 in a second library on another
// disk, each prefix with its Saved Games folder; and on homes whose libraryfolders.vdf lists
// thousands of libraries that exist, each with its steamapps/compatdata, where the search should
// cost about one listing per library (10,000 of them in at most 100 ms). Prints the median of
// each case.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/scratch_directory.h"
#include "bench/timing.h"
#include "folders/base_folder.h"
#include "folders/search/folder_identity.h"

namespace fs = std::filesystem;
using vireska::bench::Clock;

namespace {

constexpr int kRuns = 15;
constexpr int kEntriesInTypicalHome = 20;
constexpr int kEntriesInSteam = 3000;
constexpr int kEntriesInSecondLibrary = 1000;
constexpr int kLibraryCounts[] = {2500, 5000, 10000};
constexpr int kRunsPerLibraryCount = 5;
constexpr double kMostMillisecondsForTenThousand = 100;

fs::path saved_games_of(const fs::path& compatdata, const std::string& entry) {
    return compatdata / entry / "pfx" / "drive_c" / "users" / "steamuser" / "Saved Games";
}

// Non-Steam games get large numbers of their own; these sort in an order unlike their values.
std::string entry_name(int i) {
    return std::to_string(i % 2 == 0 ? 1000 + i * 7 : 2147483648LL + i * 13);
}

// Makes the prefixes and returns the name looked in last.
std::string make_prefixes(const fs::path& library, int count) {
    const fs::path compatdata = library / "steamapps" / "compatdata";
    std::string last;
    for (int i = 0; i < count; ++i) {
        const std::string name = entry_name(i);
        fs::create_directories(saved_games_of(compatdata, name));
        last = std::max(last, name);
    }
    return last;
}

void write_library_list(const fs::path& steam, const std::vector<fs::path>& libraries) {
    std::ofstream list(steam / "steamapps" / "libraryfolders.vdf");
    list << "\"libraryfolders\"\n{\n";
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        list << "\t\"" << i << "\"\n\t{\n\t\t\"path\"\t\t\"" << libraries[i].string()
             << "\"\n\t}\n";
    }
    list << "}\n";
}

// The median time of a whole search; ends the program if it finds anything but `expected`.
double median_milliseconds(const fs::path& home, const std::vector<fs::path>& expected,
                           int runs = kRuns) {
    std::vector<double> times;
    const vireska::PlacesToLook places{std::nullopt, true};
    for (int run = 0; run < runs; ++run) {
        const Clock::time_point start = Clock::now();
        const vireska::BaseFolderSearch search = vireska::find_base_folders(home, places);
        times.push_back(vireska::bench::milliseconds_since(start));
        if (search.base_folders != expected) {
            std::fprintf(stderr, "found %zu folders, the first %s; expected %zu, the first %s\n",
                         search.base_folders.size(), search.base_folders.front().c_str(),
                         expected.size(), expected.front().c_str());
            std::exit(1);
        }
    }
    return vireska::bench::median(times);
}

void typical_home(const fs::path& root) {
    const fs::path home = root / "typical";
    const fs::path steam = home / ".local" / "share" / "Steam";
    make_prefixes(steam, kEntriesInTypicalHome - 1);
    const fs::path games_prefix = saved_games_of(steam / "steamapps" / "compatdata", "223750");
    fs::create_directories(home / ".steam");
    fs::create_directory_symlink(steam, home / ".steam" / "steam");
    write_library_list(steam, {steam});

    const fs::path live = games_prefix / "DCS";
    const fs::path old = games_prefix / "DCS.openbeta";
    fs::create_directories(old / "Logs");
    std::ofstream(old / "Logs" / "dcs.log") << "old";
    fs::last_write_time(old / "Logs" / "dcs.log",
                        fs::file_time_type::clock::now() - std::chrono::hours(24 * 90));
    fs::create_directories(live / "Logs");
    std::ofstream(live / "Logs" / "dcs.log") << "live";

    std::printf("one Steam library with %d Proton prefixes, two game folders: %8.3f ms\n",
                kEntriesInTypicalHome, median_milliseconds(home, {live, old}));
}

void crowded_home(const fs::path& root) {
    const fs::path home = root / "crowded";
    const fs::path steam = home / ".local" / "share" / "Steam";
    const fs::path second = root / "disk2" / "SteamLibrary";
    make_prefixes(steam, kEntriesInSteam);
    const std::string last_name = make_prefixes(second, kEntriesInSecondLibrary);
    fs::create_directories(home / ".steam");
    fs::create_directory_symlink(steam, home / ".steam" / "steam");
    write_library_list(steam, {steam, second});
    std::printf("home with %d Proton prefixes (%d in the Steam folder, %d in a second library)\n",
                kEntriesInSteam + kEntriesInSecondLibrary, kEntriesInSteam,
                kEntriesInSecondLibrary);

    const fs::path usual = home / "Saved Games" / "DCS.openbeta";
    const fs::path games_own = saved_games_of(steam / "steamapps" / "compatdata", "223750") / "DCS";
    const fs::path last_entry =
        saved_games_of(second / "steamapps" / "compatdata", last_name) / "DCS";

    fs::create_directories(usual);
    fs::create_directories(games_own);
    fs::create_directories(last_entry);
    std::printf("  three game folders, the first and the last places among them: %8.3f ms\n",
                median_milliseconds(home, {usual, games_own, last_entry}));
    fs::remove(usual);
    fs::remove(games_own);
    fs::remove(last_entry);
    std::printf("  none anywhere (every place looked in):                        %8.3f ms\n",
                median_milliseconds(home, {usual}));
}

// The game's folder is in the prefix of the last library listed, so every library is looked in.
// Names are short so that the whole list fits in the part of the file that is read (1 MB).
// Returns the median.
double many_libraries(const fs::path& root, int count) {
    const fs::path home = root / ("l" + std::to_string(count));
    const fs::path steam = home / ".local" / "share" / "Steam";
    fs::create_directories(steam / "steamapps" / "compatdata");
    std::vector<fs::path> libraries{steam};
    for (int i = 0; i < count; ++i) {
        libraries.push_back(home / "d" / std::to_string(i));
        fs::create_directories(libraries.back() / "steamapps" / "compatdata");
    }
    write_library_list(steam, libraries);
    const fs::path game =
        saved_games_of(libraries.back() / "steamapps" / "compatdata", "223750") / "DCS";
    fs::create_directories(game);
    const double median = median_milliseconds(home, {game}, kRunsPerLibraryCount);

    // What the search should cost about as much as: one listing per library, one after another.
    std::vector<double> listing_times;
    for (int run = 0; run < kRunsPerLibraryCount; ++run) {
        const Clock::time_point start = Clock::now();
        for (const fs::path& library : libraries) {
            vireska::list_directory(library / "steamapps" / "compatdata");
        }
        listing_times.push_back(vireska::bench::milliseconds_since(start));
    }
    const double listings = vireska::bench::median(listing_times);
    std::printf(
        "libraryfolders.vdf listing %5d libraries that exist: %9.3f ms"
        " (listing each library's compatdata in turn: %.3f ms, ratio %.2f)\n",
        count, median, listings, median / listings);
    return median;
}

}  // namespace

int main() {
    vireska::bench::ScratchDirectory scratch("vireska-base-bench");
    typical_home(scratch.path());
    crowded_home(scratch.path());
    double ten_thousand = 0;
    for (const int count : kLibraryCounts) ten_thousand = many_libraries(scratch.path(), count);
    std::printf("  10,000 libraries: %s the target of at most %.0f ms\n",
                ten_thousand <= kMostMillisecondsForTenThousand ? "within" : "OVER",
                kMostMillisecondsForTenThousand);
    return 0;
}
