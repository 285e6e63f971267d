#include "folders/base_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "folders/clear_folder.h"
#include "folders/folder_info.h"
#include "folders/search/steam_libraries.h"
#include "support/clear_fixtures.h"
#include "support/deadline.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vireska {
namespace {

namespace fs = std::filesystem;
using testing::date_back;
using testing::TempDir;
using testing::write_text;

// Relative to a library's root. The entry 223750 is the one expected ahead of the other compatdata
// entries of its library.
const std::string kProton = "steamapps/compatdata/223750/pfx/drive_c/users/steamuser/Saved Games";
// Ends in a slash, so that relative paths can be appended directly.
const std::string kSteam = ".local/share/Steam/";

// `library` must end in a slash or be empty, as the parts are simply joined: kSteam and "3000"
// give .local/share/Steam/steamapps/compatdata/3000/pfx and so on.
std::string proton_entry(const std::string& library, const std::string& entry) {
    return library + "steamapps/compatdata/" + entry + "/pfx/drive_c/users/steamuser/Saved Games";
}

// A path as a quoted libraryfolders.vdf value: Steam doubles its backslashes.
std::string vdf_quoted(const fs::path& path) {
    std::string text;
    for (const char c : path.string()) {
        // Quotes are escaped as well as backslashes, since an unescaped one would end the value
        // early: D:\lib becomes "D:\\lib".
        if (c == '\\' || c == '"') text += '\\';
        text += c;
    }
    return '"' + text + '"';
}

// Writes a list in the nested form, with blocks numbered from 0 in the order given. The label and
// apps entries are there so that a reader has to pass over values that are not library paths. An
// empty vector gives an empty outer block.
std::string library_list(const std::vector<fs::path>& libraries) {
    std::string vdf = "\"libraryfolders\"\n{\n";
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        vdf += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t" + vdf_quoted(libraries[i]) +
               "\n\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n" +
               "\t\t\t\"223750\"\t\t\"123456789\"\n\t\t}\n\t}\n";
    }
    return vdf + "}\n";
}

// One home, built in a temporary folder: folders below it, files with "@HOME@" standing for the
// home as a vdf value would spell it, links (not made where the system cannot), and game folders
// whose Logs/dcs.log the game wrote some hours ago.
struct HomeCase {
    // Printed when an expectation fails, to tell which row of a table it was.
    const char* name;
    // Made with their parents, so naming the deepest folder is enough. Game folders listed here
    // without a log count as never played.
    std::vector<std::string> folders;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::pair<std::string, std::string>> links;  // link, target ("" for dangling)
    std::vector<std::pair<std::string, int>> logs;           // game folder, hours since played
    std::vector<std::string> expected;  // the game folders, below the home, in order
};

// Every expected path goes through here like every created one, so both are spelled with the
// platform's separator. On Linux make_preferred changes nothing.
fs::path below(const fs::path& home, const std::string& relative) {
    return (home / fs::path(relative)).make_preferred();
}

// Builds the home in a fixed order: folders, files, logs, then links. Returns false when the case
// needs links on Windows; the home is then incomplete and must not be searched.
bool make_home(const fs::path& home, const HomeCase& c) {
    fs::create_directories(home);
    for (const std::string& folder : c.folders) fs::create_directories(below(home, folder));
    for (const auto& [file, text] : c.files) {
        std::string content = text;
        const std::string quoted_home = vdf_quoted(home);
        // The marker already stands between quotes in the file texts, so only the escaped inside
        // of the quoted home is put in its place.
        const std::string home_text = quoted_home.substr(1, quoted_home.size() - 2);
        // Searches from the beginning after each replacement, which ends only because the home's
        // own path does not contain the marker.
        for (std::size_t at; (at = content.find("@HOME@")) != std::string::npos;) {
            content.replace(at, 6, home_text);
        }
        write_text(below(home, file), content);
    }
    for (const auto& [folder, hours] : c.logs) {
        // As the game leaves it: the log and its folder written at the same start.
        const fs::path log = below(home, folder + "/Logs/dcs.log");
        write_text(log, "log");
        date_back(log, std::chrono::hours(hours));
        // Dated after the log was written, because creating a file in a folder renews the folder's
        // time. Were only the log dated back, the folder would look just used and every case would
        // tie at the present.
        date_back(log.parent_path(), std::chrono::hours(hours));
    }
#ifdef _WIN32
    if (!c.links.empty()) return false;  // Wine makes no Windows links; these places are Linux's
#endif
    for (const auto& [link, target] : c.links) {
        // Links are made in the order listed, and this creates the folders above each. A link to
        // "Saved Games" thus finds its target in place when an earlier link was put inside that
        // folder.
        fs::create_directories(below(home, link).parent_path());
        // Nothing creates "nowhere", so an empty target leaves a link that leads to no folder.
        fs::create_directory_symlink(target.empty() ? home / "nowhere" : below(home, target),
                                     below(home, link));
    }
    return true;
}

// A libraryfolders.vdf listing libraries below the home.
std::string vdf_listing(const std::vector<std::string>& libraries_below_home) {
    std::vector<fs::path> paths;
    for (const std::string& library : libraries_below_home) {
        // The home is not known yet when the tables are built, so the marker stays in the path
        // until make_home replaces it. It holds no backslash or quote, and quoting leaves it
        // whole. A trailing slash, as in kSteam, is kept in the listed value.
        paths.push_back(fs::path("@HOME@") / fs::path(library).make_preferred());
    }
    return library_list(paths);
}

// The system names no Saved Games folder of its own, and the prefixes of Steam, Wine and the
// launchers are searched. Passing this explicitly makes the results independent of the machine the
// tests run on.
const PlacesToLook kLinux{std::nullopt, true};

// Expects exactly these game folders in this order. It suits only cases that find something, as
// the list of other places looked in must then be empty.
void expect_found(const HomeCase& c) {
    TempDir root;
    const fs::path home = root / "home";
    // A home that cannot be built here is skipped without a failure.
    if (!make_home(home, c)) return;
    const BaseFolderSearch search = find_base_folders(home, kLinux);
    std::vector<fs::path> expected;
    for (const std::string& folder : c.expected) expected.push_back(below(home, folder));
    EXPECT_EQ(search.base_folders, expected) << c.name;
    EXPECT_TRUE(search.also_looked_in.empty()) << c.name;
}

// Played folders come first, the most recently used leading, and unplayed ones follow in search
// order. With logs 4800 hours old in DCS.openbeta and 2 hours old in DCS, DCS leads; with no logs
// at all, DCS.openbeta does. A log 1000 hours old still beats a folder without one, and a played
// folder in a prefix beats an unplayed one in the usual place.
TEST(BaseFolder, EveryGameFolderTheLastPlayedFirst) {
    const std::string sg = "Saved Games/";
    // Fields follow HomeCase: name, folders, files, links, logs, expected. Entries of a library
    // are ordered as text after the game's own, so 20000 comes before 3000. In the truncated list
    // the value breaks off at "disk2/li", and the game in disk2/lib must stay unfound rather than
    // be reached through a guess; the search still goes on to the Wine prefix.
    const HomeCase cases[] = {
        {"OpenBeta", {sg + "DCS.openbeta"}, {}, {}, {}, {sg + "DCS.openbeta"}},
        {"Dcs", {sg + "DCS"}, {}, {}, {}, {sg + "DCS"}},
        {"BothUnplayedTheOpenBetaFirst",
         {sg + "DCS", sg + "DCS.openbeta"},
         {},
         {},
         {},
         {sg + "DCS.openbeta", sg + "DCS"}},
        {"UnplayedVariantsAfterBothNamesInNameOrder",
         {sg + "DCS.server", sg + "DCS", sg + "DCS.openalpha", sg + "DCS.openbeta"},
         {},
         {},
         {},
         {sg + "DCS.openbeta", sg + "DCS", sg + "DCS.openalpha", sg + "DCS.server"}},
        {"TheLiveDcsBeforeAnOldOpenBeta",
         {},
         {},
         {},
         {{sg + "DCS.openbeta", 24 * 200}, {sg + "DCS", 2}},
         {sg + "DCS", sg + "DCS.openbeta"}},
        {"TheLiveOpenBetaBeforeAnOldDcs",
         {},
         {},
         {},
         {{sg + "DCS.openbeta", 1}, {sg + "DCS", 30}},
         {sg + "DCS.openbeta", sg + "DCS"}},
        {"PlayedBeforeUnplayed",
         {sg + "DCS"},
         {},
         {},
         {{sg + "DCS.openbeta", 1000}},
         {sg + "DCS.openbeta", sg + "DCS"}},
        {"OtherVariantsAndTheServer",
         {sg + "DCS.openalpha", sg + "DCS.dcs_serverrelease", sg + "DCS.release_server"},
         {},
         {},
         {{sg + "DCS.dcs_serverrelease", 1}},
         {sg + "DCS.dcs_serverrelease", sg + "DCS.openalpha", sg + "DCS.release_server"}},
        {"OtherNamesAndFilesAreNoGameFolders",
         {sg + "DCS", sg + "DCS_F4E", sg + "DCSWorld", sg + "DCS-old/Logs", sg + "My DCS"},
         {{sg + "DCS.x", "not a folder"}, {sg + "DCS.openbeta", "not a folder"}},
         {},
         {},
         {sg + "DCS"}},
        {"ALogInAPrefixBeatsTheUsualPlace",
         {sg + "DCS"},
         {},
         {},
         {{kSteam + kProton + "/DCS", 3}},
         {kSteam + kProton + "/DCS", sg + "DCS"}},
        {"UnplayedInSearchOrder",
         {kSteam + kProton + "/DCS.openbeta", ".wine/drive_c/users/pilot/Saved Games/DCS",
          sg + "DCS"},
         {},
         {},
         {},
         {sg + "DCS", kSteam + kProton + "/DCS.openbeta",
          ".wine/drive_c/users/pilot/Saved Games/DCS"}},
        {"SteamFlatpak",
         {".var/app/com.valvesoftware.Steam/.local/share/Steam/" + kProton + "/DCS"},
         {},
         {},
         {},
         {".var/app/com.valvesoftware.Steam/.local/share/Steam/" + kProton + "/DCS"}},
        {"SteamSnap",
         {"snap/steam/common/.local/share/Steam/" + kProton + "/DCS.openbeta"},
         {},
         {},
         {},
         {"snap/steam/common/.local/share/Steam/" + kProton + "/DCS.openbeta"}},
        {"SecondLibraryOnAnotherDisk",
         {kSteam + "steamapps", "disk2/SteamLibrary/" + kProton + "/DCS"},
         {{kSteam + "steamapps/libraryfolders.vdf", vdf_listing({kSteam, "disk2/SteamLibrary"})}},
         {},
         {},
         {"disk2/SteamLibrary/" + kProton + "/DCS"}},
        // A Steam Deck's SD card, mounted at /run/media/<user>/<label>: Proton's compatdata is
        // looked in there like in any library, the non-Steam entries too.
        {"SteamDeckSdCard",
         {kSteam + "steamapps", "run/media/deck/SD card/" + kProton + "/DCS",
          proton_entry("run/media/deck/SD card/", "3141592653") + "/DCS.dcs_serverrelease"},
         {{kSteam + "steamapps/libraryfolders.vdf",
           vdf_listing({kSteam, "run/media/deck/SD card"})}},
         {},
         {},
         {"run/media/deck/SD card/" + kProton + "/DCS",
          proton_entry("run/media/deck/SD card/", "3141592653") + "/DCS.dcs_serverrelease"}},
        {"TheGamesOwnEntryFirstThenEntriesInNameOrder",
         {proton_entry(kSteam, "3000") + "/DCS", proton_entry(kSteam, "20000") + "/DCS",
          kSteam + kProton + "/DCS"},
         {},
         {},
         {},
         {kSteam + kProton + "/DCS", proton_entry(kSteam, "20000") + "/DCS",
          proton_entry(kSteam, "3000") + "/DCS"}},
        {"LibrariesInOrder",
         {proton_entry(kSteam, "1000") + "/DCS", "disk2/lib/" + kProton + "/DCS"},
         {{kSteam + "steamapps/libraryfolders.vdf", vdf_listing({kSteam, "disk2/lib"})}},
         {},
         {},
         {proton_entry(kSteam, "1000") + "/DCS", "disk2/lib/" + kProton + "/DCS"}},
        {"LutrisGames",
         {"Games/dcs-world/drive_c/users/pilot/Saved Games/DCS"},
         {},
         {},
         {},
         {"Games/dcs-world/drive_c/users/pilot/Saved Games/DCS"}},
        {"Bottles",
         {".local/share/bottles/bottles/Games/drive_c/users/pilot/Saved Games/DCS",
          ".var/app/com.usebottles.bottles/data/bottles/bottles/DCS/drive_c/users/pilot/"
          "Saved Games/DCS.openbeta"},
         {},
         {},
         {},
         {".local/share/bottles/bottles/Games/drive_c/users/pilot/Saved Games/DCS",
          ".var/app/com.usebottles.bottles/data/bottles/bottles/DCS/drive_c/users/pilot/"
          "Saved Games/DCS.openbeta"}},
        {"PlainWine",
         {".wine/drive_c/users/Public", ".wine/drive_c/users/pilot/Saved Games/DCS.openbeta"},
         {},
         {},
         {},
         {".wine/drive_c/users/pilot/Saved Games/DCS.openbeta"}},
        {"UmuAndHeroic",
         {"Games/umu/umu-0/drive_c/users/steamuser/Saved Games/DCS",
          "Games/Heroic/Prefixes/default/DCS World/pfx/drive_c/users/steamuser/Saved Games/"
          "DCS.openbeta"},
         {},
         {},
         {},
         {"Games/umu/umu-0/drive_c/users/steamuser/Saved Games/DCS",
          "Games/Heroic/Prefixes/default/DCS World/pfx/drive_c/users/steamuser/Saved Games/"
          "DCS.openbeta"}},
#ifdef __linux__
        // Each Lutris game's own prefix, from its .yml, native then Flatpak; a malformed file
        // beside them costs nothing but its own game. Lutris runs on Linux only.
        {"LutrisPrefixesFromTheirGameFiles",
         {"wine/dcs/drive_c/users/pilot/Saved Games/DCS",
          "flat/server/drive_c/users/pilot/Saved Games/DCS.dcs_serverrelease",
          "elsewhere/drive_c/users/pilot/Saved Games/DCS.openbeta"},
         {{".local/share/lutris/games/a-broken.yml",
           "game:\n  prefix: \"\xff\x01 never closed\n\x7f"},
          {".local/share/lutris/games/dcs-world-1700000000.yml",
           "game:\n  exe: bin/DCS.exe\n  prefix: ~/wine/dcs\nsystem: {}\n"},
          {".local/share/lutris/games/elsewhere.yml",
           "wine:\n  prefix: \"@HOME@/elsewhere\"\n"},  // not the game's section: not read
          {".var/app/net.lutris.Lutris/data/lutris/games/server.yml",
           "game:\n  prefix: \"@HOME@/flat/server\" # the server\n"}},
         {},
         {},
         {"wine/dcs/drive_c/users/pilot/Saved Games/DCS",
          "flat/server/drive_c/users/pilot/Saved Games/DCS.dcs_serverrelease"}},
#endif
        {"TruncatedLibraryList",
         {kSteam + "steamapps", "disk2/lib/" + kProton + "/DCS",
          ".wine/drive_c/users/pilot/Saved Games/DCS"},
         {{kSteam + "steamapps/libraryfolders.vdf",
           "\"libraryfolders\"\n{\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"@HOME@/disk2/li"}},
         {},
         {},
         {".wine/drive_c/users/pilot/Saved Games/DCS"}},
        {"MalformedLibraryList",
         {kSteam + "steamapps", ".wine/drive_c/users/pilot/Saved Games/DCS"},
         {{kSteam + "steamapps/libraryfolders.vdf", "}}}{ \"path\" { \"\\\" \x01\xff\xfe \" path"}},
         {},
         {},
         {".wine/drive_c/users/pilot/Saved Games/DCS"}},
        {"DanglingLibraryLink",
         {kSteam + "steamapps", ".wine/drive_c/users/pilot/Saved Games/DCS"},
         {{kSteam + "steamapps/libraryfolders.vdf", vdf_listing({kSteam, "gone"})}},
         {{"gone", ""}},
         {},
         {".wine/drive_c/users/pilot/Saved Games/DCS"}},
        {"SteamReachedThroughItsLink",
         {"Steam-real/" + kProton + "/DCS"},
         {},
         {{".steam/steam", "Steam-real"}},
         {},
         {".steam/steam/" + kProton + "/DCS"}},
        // One folder reached through two links (the game's folder moved to another disk, and a
        // prefix's Saved Games made a link to the home's): listed once, where first reached.
        {"OneFolderThroughTwoLinks",
         {"disk2/DCS data/Logs", ".wine/drive_c/users/pilot"},
         {},
         {{"Saved Games/DCS", "disk2/DCS data"},
          {kSteam + kProton + "/DCS.openbeta", "disk2/DCS data"},
          {".wine/drive_c/users/pilot/Saved Games", "Saved Games"}},
         {},
         {sg + "DCS"}},
        {"ADanglingGameFolderLink",
         {sg + "DCS"},
         {},
         {{sg + "DCS.openbeta", ""}},
         {},
         {sg + "DCS"}},
    };
    // Every case gets a fresh root, so nothing left by one can be found by the next.
    for (const HomeCase& c : cases) expect_found(c);
}

// A game folder's last use is the time its Logs/dcs.log was written, else, without one, its Logs
// folder's; a time in the future is unknown, as is a folder with neither. The game writes both
// at every start; a cleanup puts Logs's time back (see the test below), and a backup restored
// with new folder times keeps its files' old ones.
TEST(BaseFolder, LastUseIsTheLogElseItsFolderAndNeverTheFuture) {
    struct Written {
        std::string game_folder;
        std::optional<int> log_hours;     // hours since dcs.log was written; nullopt: no log
        std::optional<int> folder_hours;  // hours since Logs was written; nullopt: no Logs
    };
    struct Case {
        const char* name;
        std::vector<Written> written;
        std::vector<std::string> expected;
    };
    const std::string sg = "Saved Games/";
    constexpr int kYear = 24 * 365;
    const Case cases[] = {
        {"ALogNewerThanItsFolder",
         {{sg + "DCS.openbeta", 1, 500}, {sg + "DCS", 10, 10}},
         {sg + "DCS.openbeta", sg + "DCS"}},
        {"ARestoreWithNewFolderTimesAndOldFileTimes",
         {{sg + "DCS.openbeta", 24 * 200, 0}, {sg + "DCS", 5, 5}},
         {sg + "DCS", sg + "DCS.openbeta"}},
        {"ALogsFolderWithoutALog",
         {{sg + "DCS.openbeta", 50, 50}, {sg + "DCS", std::nullopt, 3}},
         {sg + "DCS", sg + "DCS.openbeta"}},
        {"ALogDatedInTheFuture",
         {{sg + "DCS.openbeta", -kYear, -kYear}, {sg + "DCS", 24 * 30, 24 * 30}},
         {sg + "DCS", sg + "DCS.openbeta"}},
        {"ALogsFolderDatedInTheFuture",
         {{sg + "DCS.openbeta", std::nullopt, -kYear}, {sg + "DCS", std::nullopt, 24 * 30}},
         {sg + "DCS", sg + "DCS.openbeta"}},
        {"TheFutureAfterFoldersNeverPlayed",
         {{sg + "DCS.openbeta", -kYear, 0},
          {sg + "DCS", std::nullopt, std::nullopt},
          {sg + "DCS.server", 1, 1}},
         {sg + "DCS.server", sg + "DCS.openbeta", sg + "DCS"}},
        {"NeitherInSearchOrder",
         {{sg + "DCS.openbeta", std::nullopt, std::nullopt},
          {sg + "DCS", std::nullopt, std::nullopt}},
         {sg + "DCS.openbeta", sg + "DCS"}},
    };
    for (const Case& c : cases) {
        TempDir root;
        const fs::path home = root / "home";
        for (const Written& w : c.written) {
            const fs::path logs = below(home, w.game_folder + "/Logs");
            fs::create_directories(w.folder_hours ? logs : logs.parent_path());
            if (w.log_hours) {
                write_text(logs / "dcs.log", "log");
                date_back(logs / "dcs.log", std::chrono::hours(*w.log_hours));
            }
            if (w.folder_hours) date_back(logs, std::chrono::hours(*w.folder_hours));
        }
        std::vector<fs::path> expected;
        for (const std::string& folder : c.expected) expected.push_back(below(home, folder));
        EXPECT_EQ(find_base_folders(home, kLinux).base_folders, expected) << c.name;
    }
}

// Emptying a game folder's Logs with its time kept: Logs's own time is exactly what it was, so
// the folder sorts where it did; the game folder's time is not touched either. Emptying
// changes a folder's time, as Tracks shows, emptied without.
TEST(BaseFolder, EmptyingLogsPutsItsTimeBackAndKeepsTheOrder) {
    TempDir root;
    const fs::path home = root / "home";
    const fs::path live = home / "Saved Games" / "DCS";
    const fs::path old = home / "Saved Games" / "DCS.openbeta";
    for (const fs::path& game : {live, old}) {
        write_text(game / "Logs" / "dcs.log", "log");
        write_text(game / "Logs" / "old" / "dcs.log.old", "older log");
        write_text(game / "Tracks" / "replay.trk", "replay");
    }
    date_back(live / "Logs" / "dcs.log", std::chrono::hours(1));
    date_back(live / "Logs", std::chrono::hours(1));
    for (const fs::path& written : {old / "Logs" / "dcs.log", old / "Logs", old / "Tracks", old})
        date_back(written, std::chrono::hours(24 * 90));
    const fs::file_time_type logs_before = fs::last_write_time(old / "Logs");
    const fs::file_time_type tracks_before = fs::last_write_time(old / "Tracks");
    const fs::file_time_type game_before = fs::last_write_time(old);

    testing::RecordingLog log;
    EXPECT_EQ(clear_folder_contents(old / "Logs", log, "en"), ClearOutcome::emptied);
    EXPECT_EQ(clear_folder_contents(old / "Tracks", log, "en"), ClearOutcome::emptied);
    EXPECT_TRUE(fs::is_empty(old / "Logs"));
    EXPECT_TRUE(fs::is_empty(old / "Tracks"));
    EXPECT_EQ(fs::last_write_time(old / "Logs"), logs_before);
    EXPECT_NE(fs::last_write_time(old / "Tracks"), tracks_before);
    EXPECT_EQ(fs::last_write_time(old), game_before);
    EXPECT_EQ(find_base_folders(home, PlacesToLook{}).base_folders,
              (std::vector<fs::path>{live, old}));
}

// Where there are hundreds of prefixes (here 540), they are listed on several threads; what is
// found is still in search order, each once.
TEST(BaseFolder, HundredsOfPrefixesKeepTheirOrder) {
    TempDir root;
    const fs::path home = root / "home";
    // Entries 1000 to 1539 all have four digits, so their order as text is also their order as
    // numbers.
    for (int entry = 1000; entry < 1540; ++entry) {
        fs::create_directories(below(home, proton_entry(kSteam, std::to_string(entry))));
    }
    // Made out of order, 1539 before 1499, so that a result in order of creation would fail.
    const std::vector<int> games{1007, 1200, 1539, 1499};
    for (const int entry : games) {
        fs::create_directories(below(home, proton_entry(kSteam, std::to_string(entry)) + "/DCS"));
    }
    const fs::path played = below(home, proton_entry(kSteam, "1499") + "/DCS");
    // Left at the present time. It is the only log in this home, which is enough to move 1499 from
    // third place to first.
    write_text(played / "Logs" / "dcs.log", "log");

    const BaseFolderSearch search = find_base_folders(home, kLinux);
    std::vector<fs::path> expected{played};
    // The unplayed rest, in the order of the entry names whichever thread listed them.
    for (const int entry : {1007, 1200, 1539}) {
        expected.push_back(below(home, proton_entry(kSteam, std::to_string(entry)) + "/DCS"));
    }
    EXPECT_EQ(search.base_folders, expected);
}

// Windows compares names whatever their case, so the game's folder may be spelled any way; on
// Linux only the game's own spelling is its folder.
TEST(BaseFolder, NamesCompareAsThePlatformComparesThem) {
#ifdef _WIN32
    // Capitals sort before small letters, so "DCS" precedes "Dcs", which precedes "dcs"; the order
    // is by spelling here, not by the usual preference for the open beta.
    const std::vector<std::string> expected{"Saved Games/DCS.server", "Saved Games/Dcs.OpenBeta",
                                            "Saved Games/dcs"};
#else
    // The other two folders exist as well but must be passed over.
    const std::vector<std::string> expected{"Saved Games/DCS.server"};
#endif
    expect_found({"Case",
                  {"Saved Games/dcs", "Saved Games/Dcs.OpenBeta", "Saved Games/DCS.server"},
                  {},
                  {},
                  {},
                  expected});
}

// A name is accepted when it is "DCS" alone, or "DCS." with at least one more character. Hence
// "DCS." fails, as do names that go on with another character, such as "DCS_F4E", and names that
// merely contain it, such as "xDCS".
TEST(BaseFolder, GameFolderNames) {
    const std::pair<const char*, bool> cases[] = {
        {"DCS", true},
        {"DCS.openbeta", true},
        {"DCS.openalpha", true},
        {"DCS.server", true},
        {"DCS.dcs_serverrelease", true},
        {"DCS.", false},
        {"DCS_F4E", false},
        {"DCSWorld", false},
        {"DCS World", false},
        {"DC", false},
        {"xDCS", false},
        {"", false},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(is_game_folder_name(name), expected) << name;
    }
#ifdef _WIN32
    // Checked apart from the table because the answer depends on the platform's way of comparing
    // names.
    EXPECT_TRUE(is_game_folder_name("dcs.openbeta"));
#else
    EXPECT_FALSE(is_game_folder_name("dcs.openbeta"));
#endif
}

// When no game folder exists the search still answers with one, the open beta's usual place, and
// lists the remaining candidates separately so that they can be shown.
TEST(BaseFolder, NothingFoundNamesEveryPlaceLookedInOnce) {
    TempDir root;
    const fs::path home = root / "home";
    // Entry 1000 has a Saved Games folder and so yields two candidates. Entry 2000 stops at pfx,
    // Games/not-a-prefix holds no drive_c, and DCS_F4E is not a game folder's name, so these three
    // must add nothing.
    const HomeCase c{
        "Nothing",
        {proton_entry(kSteam, "1000"), kSteam + "steamapps/compatdata/2000/pfx",
         ".wine/drive_c/users/pilot/Saved Games", "Games/not-a-prefix", "Saved Games/DCS_F4E"},
        {{kSteam + "steamapps/libraryfolders.vdf", vdf_listing({kSteam})}},
        {},
        {},
        {}};
    // The case has no links, so the home can be built on every platform.
    ASSERT_TRUE(make_home(home, c));
#ifndef _WIN32
    // The same Steam folder reached twice more, as Steam's own links do.
    fs::create_directories(home / ".steam");
    // These two would repeat the candidates of entry 1000 under other paths if folders were told
    // apart by their spelling alone.
    fs::create_directory_symlink(below(home, kSteam), home / ".steam" / "steam");
    fs::create_directory_symlink(below(home, kSteam), home / ".steam" / "root");
#endif

    const BaseFolderSearch search = find_base_folders(home, kLinux);
    // Returned although it does not exist.
    EXPECT_EQ(search.base_folders, std::vector<fs::path>{home / "Saved Games" / "DCS.openbeta"});
    const fs::path steam_entry = below(home, proton_entry(kSteam, "1000"));
    const fs::path wine_user = below(home, ".wine/drive_c/users/pilot/Saved Games");
    // Place by place in search order, with DCS.openbeta before DCS in each. The first place lacks
    // its open beta here because that one is already the answer above.
    const std::vector<fs::path> expected{home / "Saved Games" / "DCS", steam_entry / "DCS.openbeta",
                                         steam_entry / "DCS", wine_user / "DCS.openbeta",
                                         wine_user / "DCS"};
    EXPECT_EQ(search.also_looked_in, expected);
}

// A default PlacesToLook searches no prefixes, so even a game folder that is really there, in
// Steam's own prefix, is neither found nor mentioned.
TEST(BaseFolder, NoPrefixesWhereTheSystemHasNone) {
    TempDir root;
    const fs::path home = root / "home";
    fs::create_directories(below(home, kSteam + kProton + "/DCS"));
    const BaseFolderSearch search = find_base_folders(home, PlacesToLook{});
    EXPECT_EQ(search.base_folders, std::vector<fs::path>{home / "Saved Games" / "DCS.openbeta"});
    EXPECT_EQ(search.also_looked_in, std::vector<fs::path>{home / "Saved Games" / "DCS"});
}

// Where Saved Games is not below the home any more, the game's folder is looked for where the
// system says Saved Games is now; the usual place wins whenever it holds either name.
struct KnownFolderCase {
    // Printed with a failed expectation.
    const char* name;
    std::vector<const char*> made;      // below the root: "home/..." or "D/Games/..."
    bool known_is_usual;                // the system names the usual Saved Games
    bool system_knows;                  // the system names a Saved Games folder at all
    std::vector<const char*> expected;  // below the root
    std::vector<const char*> also_looked_in;
};

// The moved folder is searched after the usual one and only adds to it: with DCS at home and
// DCS.openbeta in D/Games, both are returned, home first, although the open beta is otherwise
// preferred. When neither place holds a game, the moved one contributes two further candidates,
// unless it is the usual place itself, which must not be listed twice.
TEST(BaseFolder, TheMovedSavedGamesFolderComesAfterTheUsualPlace) {
    const KnownFolderCase cases[] = {
        {"UsualOnly",
         {"home/Saved Games/DCS.openbeta"},
         false,
         true,
         {"home/Saved Games/DCS.openbeta"},
         {}},
        {"UsualDcsBeforeMoved",
         {"home/Saved Games/DCS", "D/Games/DCS.openbeta"},
         false,
         true,
         {"home/Saved Games/DCS", "D/Games/DCS.openbeta"},
         {}},
        {"MovedOnly", {"D/Games/DCS.openbeta"}, false, true, {"D/Games/DCS.openbeta"}, {}},
        {"MovedDcs", {"D/Games/DCS"}, false, true, {"D/Games/DCS"}, {}},
        {"Neither",
         {},
         false,
         true,
         {"home/Saved Games/DCS.openbeta"},
         {"home/Saved Games/DCS", "D/Games/DCS.openbeta", "D/Games/DCS"}},
        {"SystemNamesTheUsualOne",
         {},
         true,
         true,
         {"home/Saved Games/DCS.openbeta"},
         {"home/Saved Games/DCS"}},
        {"SystemKnowsNone",
         {},
         false,
         false,
         {"home/Saved Games/DCS.openbeta"},
         {"home/Saved Games/DCS"}},
    };
    for (const KnownFolderCase& c : cases) {
        TempDir root;
        const fs::path home = root / "home";
        fs::create_directories(home);
        // Relative to the root rather than the home, as D/Games lies beside the home.
        for (const char* folder : c.made) fs::create_directories(below(root.path(), folder));
        // Worked out for every case, but passed on only when system_knows is set.
        const fs::path moved =
            c.known_is_usual ? home / "Saved Games" : below(root.path(), "D/Games");
        // The second value turns the search of prefixes off, so that only the two Saved Games
        // folders can contribute.
        const PlacesToLook places{c.system_knows ? std::optional<fs::path>(moved) : std::nullopt,
                                  false};

        const BaseFolderSearch search = find_base_folders(home, places);
        std::vector<fs::path> expected_folders;
        for (const char* folder : c.expected)
            expected_folders.push_back(below(root.path(), folder));
        EXPECT_EQ(search.base_folders, expected_folders) << c.name;
        std::vector<fs::path> expected;
        for (const char* place : c.also_looked_in) expected.push_back(below(root.path(), place));
        EXPECT_EQ(search.also_looked_in, expected) << c.name;
    }
}

// The platform's absolute root as a vdf value writes it, and as a path.
#ifdef _WIN32
const std::string kRootInVdf = "D:\\\\";
// The same root after unescaping: the list's text holds two backslashes after the colon, and the
// path one.
const std::string kRoot = "D:\\";
// Tells whether a name that is not valid UTF-8 can still be a path.
constexpr bool kPathsAreBytes = false;
#else
// Nothing to escape here, so both spellings are the same.
const std::string kRootInVdf = "/";
const std::string kRoot = "/";
constexpr bool kPathsAreBytes = true;
#endif

// One text for the reader and the paths it must yield, written once for both platforms by means of
// the root marker.
struct VdfCase {
    const char* name;
    std::string text;                   // "@R@" stands for kRootInVdf
    std::vector<std::string> expected;  // "@R@" stands for kRoot
};

std::string with_root(std::string text, const std::string& root) {
    // Replaces the three characters of the marker until none is left. This ends because neither
    // platform's root contains the marker.
    for (std::size_t at; (at = text.find("@R@")) != std::string::npos;) text.replace(at, 3, root);
    return text;
}

// Accepts absolute paths under a "path" key in any case, and in the older form directly under a
// numbered key. A relative path, a value cut off before its closing quote and a key without a
// value yield nothing, but what was read before them is kept. A "path" key that opens a block is
// not a path, and neither is the numbered value inside that block.
TEST(LibraryFolders, TolerantReaderOfPathValues) {
    // The binary text is given its length of 7 because it begins with a zero byte, at which a
    // plain C string would end and leave the case empty.
    const VdfCase cases[] = {
        {"TodaysForm",
         "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"@R@home/p/.local/share/Steam\"\n"
         "\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"223750\"\t\t\"1\"\n\t\t}\n\t}\n"
         "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"@R@mnt/games/SteamLibrary\"\n\t}\n}\n",
         {"@R@home/p/.local/share/Steam", "@R@mnt/games/SteamLibrary"}},
        {"OlderForm",
         "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\"1700000000\"\n"
         "\t\"ContentStatsID\"\t\"-42\"\n\t\"1\"\t\t\"@R@mnt/old\"\n}\n",
         {"@R@mnt/old"}},
        {"EscapesAndComments",
         "// written by hand\n\"libraryfolders\" { \"1\" { \"PATH\" \"@R@a \\\"b\\\" c\" } }",
         {"@R@a \"b\" c"}},
        {"RelativePathsLeftOut", "\"x\" { \"1\" { \"path\" \"games/lib\" } }", {}},
        {"TruncatedInAValue",
         "\"x\" { \"0\" { \"path\" \"@R@first\" } \"1\" { \"path\" \"@R@sec",
         {"@R@first"}},
        {"TruncatedAfterAKey",
         "\"x\" { \"0\" { \"path\" \"@R@first\" } \"1\" { \"path\"",
         {"@R@first"}},
        {"StrayClosingBraces", "} } \"x\" { \"1\" { \"path\" \"@R@lib\" } } } }", {"@R@lib"}},
        {"PathKeyOpeningABlock", "\"x\" { \"path\" { \"1\" \"@R@inner\" } }", {}},
        {"Empty", "", {}},
        {"Binary", std::string("\0\x01\"\xff{\"\\", 7), {}},
    };
    for (const VdfCase& c : cases) {
        std::vector<fs::path> expected;
        for (const std::string& path : c.expected) {
            const std::string text = with_root(path, kRoot);
            // Built from a u8string because Windows would read a plain narrow string in its own
            // code page rather than as UTF-8.
            expected.push_back(fs::path(std::u8string(text.begin(), text.end())));
        }
        EXPECT_EQ(read_library_folders(with_root(c.text, kRootInVdf)), expected) << c.name;
    }
    // Bytes that are not UTF-8: a folder name on Linux, nothing on Windows, never a failure.
    const std::string not_utf8 = with_root("\"1\" { \"path\" \"@R@lib\xff\xfe\" }", kRootInVdf);
    EXPECT_NO_THROW(EXPECT_EQ(read_library_folders(not_utf8).size(), kPathsAreBytes ? 1u : 0u));
}

#ifndef _WIN32
// A launcher's settings file that is a FIFO nobody writes to ends no search: the other places
// are still looked in, at once.
TEST(BaseFolder, AFifoAsASettingsFileIsPassedAtOnce) {
    // Each file is tried in a home of its own, so a failure names the reader that waited.
    const std::string fifos[] = {
        kSteam + "steamapps/libraryfolders.vdf",
#ifdef __linux__
        ".local/share/lutris/games/dcs-world.yml",
#endif
    };
    for (const std::string& fifo : fifos) {
        TempDir root;
        const fs::path home = root / "home";
        // Lies in a place unrelated to the FIFO, and so shows that the search went on after
        // passing it.
        const fs::path wine_game = below(home, ".wine/drive_c/users/pilot/Saved Games/DCS");
        fs::create_directories(wine_game);
        fs::create_directories(below(home, fifo).parent_path());
        // Opening a FIFO to read normally blocks until somebody opens it to write, and nobody does
        // here.
        ASSERT_EQ(::mkfifo(below(home, fifo).c_str(), 0600), 0) << fifo;

        // Declared outside the call so that the result can be examined once the search has
        // returned.
        BaseFolderSearch search;
        const bool in_time = testing::returns_within(
            testing::kReturnsAtOnce, [&] { search = find_base_folders(home, kLinux); },
            [&] {
                // Opening the writing end releases a reader stuck in open(), so a search that
                // waits can end in a failed test instead of a hang. With O_NONBLOCK this open
                // fails at once when no reader is there, rather than blocking in its turn.
                const int writer = ::open(below(home, fifo).c_str(), O_WRONLY | O_NONBLOCK);
                // Closing it again gives a released reader the end of the file.
                if (writer >= 0) ::close(writer);
            });
        EXPECT_TRUE(in_time) << "the search waited on " << fifo;
        EXPECT_EQ(search.base_folders, std::vector<fs::path>{wine_game}) << fifo;
    }
}
#endif

// Four libraries are listed, of which one is absent and one is a repetition, so two remain.
TEST(SteamLibraries, EachLibraryOnceAndOnlyThoseThatExist) {
    TempDir root;
    const fs::path home = root / "home";
    const fs::path steam = home / ".local" / "share" / "Steam";
    const fs::path second = root / "disk2" / "SteamLibrary";
    fs::create_directories(steam / "steamapps");
    // Left without a steamapps folder: the library's own folder is enough for it to count.
    fs::create_directories(second);
    write_text(steam / "steamapps" / "libraryfolders.vdf",
               library_list({steam, second, root / "absent", second}));
#ifndef _WIN32
    fs::create_directories(home / ".steam");
    // A second way to the same Steam folder. It must not be returned as another library, and the
    // path expected is the direct one.
    fs::create_directory_symlink(steam, home / ".steam" / "steam");
#endif
    EXPECT_EQ(steam_libraries(home), (std::vector<fs::path>{steam, second}));
}

// Thousands of libraries (looked up and listed on several threads): each once, in the order
// listed, absent ones left out, and every game folder in their prefixes found in that order.
TEST(SteamLibraries, ThousandsKeepTheirOrderEachOnce) {
    TempDir root;
    const fs::path home = root / "home";
    const fs::path steam = home / ".local" / "share" / "Steam";
    fs::create_directories(steam / "steamapps");
    // `listed` is what the file will name, with absences and repetitions; `expected` is what must
    // come out of it.
    std::vector<fs::path> listed{steam};
    std::vector<fs::path> expected{steam};
    for (int i = 0; i < 1100; ++i) {
        const fs::path library = root / "disks" / std::to_string(i);
        listed.push_back(library);
        // Leaves out 5, 16 and so on up to 1094, which is 100 of the 1100. Steam's own folder and
        // the 1000 that exist make 1001 expected libraries.
        if (i % 11 == 5) continue;  // listed, but not there
        fs::create_directories(library / "steamapps" / "compatdata");
        expected.push_back(library);
        // Repeated right after itself, for instance 3, 10 and 17, but only when the folder exists,
        // as absent ones have been skipped above.
        if (i % 7 == 3) listed.push_back(library);  // listed twice
    }
    write_text(steam / "steamapps" / "libraryfolders.vdf", library_list(listed));
    EXPECT_EQ(steam_libraries(home), expected);

    std::vector<fs::path> games;
    // The first, middle and last parts of the list are covered, and all three exist, since none
    // leaves 5 when divided by 11. Library 3 is also listed twice, yet its games must appear once.
    for (const int i : {3, 700, 1099}) {
        // In the expected order within a library: the game's own entry, then the other one.
        for (const char* entry : {"223750", "3141592653"}) {
            games.push_back(below(
                root.path(), proton_entry("disks/" + std::to_string(i) + "/", entry) + "/DCS"));
            fs::create_directories(games.back());
        }
    }
    // None of these folders has a log, so the search order alone decides and `games`, filled in
    // that order, can be compared directly.
    EXPECT_EQ(find_base_folders(home, kLinux).base_folders, games);
}

}  // namespace
}  // namespace vireska
