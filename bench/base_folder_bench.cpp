// Times the start-up search for the game's folder on a Linux home with a few thousand Proton
// prefixes, as a player who has tried many games through Steam has: 3,000 compatdata entries
// in the Steam folder and 1,000 in a second library on another disk, each prefix with its Saved
// Games folder. Prints the median of each case; the worst is the last line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/scratch_directory.h"
#include "folders/base_folder.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRuns = 15;
constexpr int kEntriesInSteam = 3000;
constexpr int kEntriesInSecondLibrary = 1000;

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

double median_milliseconds(const fs::path& home, const fs::path& expected) {
    std::vector<double> times;
    const vireska::PlacesToLook places{std::nullopt, true};
    for (int run = 0; run < kRuns; ++run) {
        const Clock::time_point start = Clock::now();
        const vireska::BaseFolderSearch search = vireska::find_base_folder(home, places);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (search.base_folder != expected) {
            std::fprintf(stderr, "found %s, expected %s\n", search.base_folder.c_str(),
                         expected.c_str());
            std::exit(1);
        }
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main() {
    vireska::bench::ScratchDirectory scratch("vireska-base-bench");
    const fs::path home = scratch.path() / "home";
    const fs::path steam = home / ".local" / "share" / "Steam";
    const fs::path second = scratch.path() / "disk2" / "SteamLibrary";
    make_prefixes(steam, kEntriesInSteam);
    const std::string last_name = make_prefixes(second, kEntriesInSecondLibrary);
    fs::create_directories(home / ".steam");
    fs::create_directory_symlink(steam, home / ".steam" / "steam");
    std::ofstream(steam / "steamapps" / "libraryfolders.vdf")
        << "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" << steam.string()
        << "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" << second.string() << "\"\n\t}\n}\n";
    std::printf("home with %d Proton prefixes (%d in the Steam folder, %d in a second library)\n",
                kEntriesInSteam + kEntriesInSecondLibrary, kEntriesInSteam,
                kEntriesInSecondLibrary);

    const fs::path usual = home / "Saved Games" / "DCS.openbeta";
    const fs::path games_entry = steam / "steamapps" / "compatdata" / "223750";
    const fs::path games_own = saved_games_of(games_entry.parent_path(), "223750") / "DCS";
    const fs::path last_entry =
        saved_games_of(second / "steamapps" / "compatdata", last_name) / "DCS";

    fs::create_directories(usual);
    std::printf("in the home's Saved Games:          %8.3f ms\n", median_milliseconds(home, usual));
    fs::remove(usual);

    fs::create_directories(games_own);
    std::printf("in Steam's prefix for the game:     %8.3f ms\n",
                median_milliseconds(home, games_own));
    fs::remove_all(games_entry);

    fs::create_directories(last_entry);
    std::printf("in the last prefix of the last library: %5.3f ms\n",
                median_milliseconds(home, last_entry));
    fs::remove(last_entry);

    std::printf("nowhere (every prefix looked in):   %8.3f ms\n", median_milliseconds(home, usual));
    return 0;
}
