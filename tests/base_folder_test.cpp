#include "folders/base_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "folders/folder_info.h"
#include "folders/lutris_games.h"
#include "folders/steam_libraries.h"
#include "support/temp_dir.h"

namespace vireska {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_text;

const std::string kProton = "steamapps/compatdata/223750/pfx/drive_c/users/steamuser/Saved Games";
const std::string kSteam = ".local/share/Steam/";

std::string proton_entry(const std::string& library, const std::string& entry) {
    return library + "steamapps/compatdata/" + entry + "/pfx/drive_c/users/steamuser/Saved Games";
}

// A path as a quoted libraryfolders.vdf value: Steam doubles its backslashes.
std::string vdf_quoted(const fs::path& path) {
    std::string text;
    for (const char c : path.string()) {
        if (c == '\\' || c == '"') text += '\\';
        text += c;
    }
    return '"' + text + '"';
}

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
    const char* name;
    std::vector<std::string> folders;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::pair<std::string, std::string>> links;  // link, target ("" for dangling)
    std::vector<std::pair<std::string, int>> logs;           // game folder, hours since played
    std::vector<std::string> expected;  // the game folders, below the home, in order
};

fs::path below(const fs::path& home, const std::string& relative) {
    return (home / fs::path(relative)).make_preferred();
}

bool make_home(const fs::path& home, const HomeCase& c) {
    fs::create_directories(home);
    for (const std::string& folder : c.folders) fs::create_directories(below(home, folder));
    for (const auto& [file, text] : c.files) {
        std::string content = text;
        const std::string quoted_home = vdf_quoted(home);
        const std::string home_text = quoted_home.substr(1, quoted_home.size() - 2);
        for (std::size_t at; (at = content.find("@HOME@")) != std::string::npos;) {
            content.replace(at, 6, home_text);
        }
        write_text(below(home, file), content);
    }
    for (const auto& [folder, hours] : c.logs) {
        const fs::path log = below(home, folder + "/Logs/dcs.log");
        write_text(log, "log");
        fs::last_write_time(log, fs::file_time_type::clock::now() - std::chrono::hours(hours));
    }
#ifdef _WIN32
    if (!c.links.empty()) return false;  // Wine makes no Windows links; these places are Linux's
#endif
    for (const auto& [link, target] : c.links) {
        fs::create_directories(below(home, link).parent_path());
        fs::create_directory_symlink(target.empty() ? home / "nowhere" : below(home, target),
                                     below(home, link));
    }
    return true;
}

// A libraryfolders.vdf listing libraries below the home.
std::string vdf_listing(const std::vector<std::string>& libraries_below_home) {
    std::vector<fs::path> paths;
    for (const std::string& library : libraries_below_home) {
        paths.push_back(fs::path("@HOME@") / fs::path(library).make_preferred());
    }
    return library_list(paths);
}

const PlacesToLook kLinux{std::nullopt, true};

void expect_found(const HomeCase& c) {
    TempDir root;
    const fs::path home = root / "home";
    if (!make_home(home, c)) return;
    const BaseFolderSearch search = find_base_folders(home, kLinux);
    std::vector<fs::path> expected;
    for (const std::string& folder : c.expected) expected.push_back(below(home, folder));
    EXPECT_EQ(search.base_folders, expected) << c.name;
    EXPECT_TRUE(search.also_looked_in.empty()) << c.name;
}

TEST(BaseFolder, EveryGameFolderTheLastPlayedFirst) {
    const std::string sg = "Saved Games/";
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
        // Each Lutris game's own prefix, from its .yml, native then Flatpak; a malformed file
        // beside them costs nothing but its own game.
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
    for (const HomeCase& c : cases) expect_found(c);
}

// Where there are hundreds of prefixes (here 540), they are listed on several threads; what is
// found is still in search order, each once.
TEST(BaseFolder, HundredsOfPrefixesKeepTheirOrder) {
    TempDir root;
    const fs::path home = root / "home";
    for (int entry = 1000; entry < 1540; ++entry) {
        fs::create_directories(below(home, proton_entry(kSteam, std::to_string(entry))));
    }
    const std::vector<int> games{1007, 1200, 1539, 1499};
    for (const int entry : games) {
        fs::create_directories(below(home, proton_entry(kSteam, std::to_string(entry)) + "/DCS"));
    }
    const fs::path played = below(home, proton_entry(kSteam, "1499") + "/DCS");
    write_text(played / "Logs" / "dcs.log", "log");

    const BaseFolderSearch search = find_base_folders(home, kLinux);
    std::vector<fs::path> expected{played};
    for (const int entry : {1007, 1200, 1539}) {
        expected.push_back(below(home, proton_entry(kSteam, std::to_string(entry)) + "/DCS"));
    }
    EXPECT_EQ(search.base_folders, expected);
}

// Windows compares names whatever their case, so the game's folder may be spelled any way; on
// Linux only the game's own spelling is its folder.
TEST(BaseFolder, NamesCompareAsThePlatformComparesThem) {
#ifdef _WIN32
    const std::vector<std::string> expected{"Saved Games/DCS.server", "Saved Games/Dcs.OpenBeta",
                                            "Saved Games/dcs"};
#else
    const std::vector<std::string> expected{"Saved Games/DCS.server"};
#endif
    expect_found({"Case",
                  {"Saved Games/dcs", "Saved Games/Dcs.OpenBeta", "Saved Games/DCS.server"},
                  {},
                  {},
                  {},
                  expected});
}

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
    EXPECT_TRUE(is_game_folder_name("dcs.openbeta"));
#else
    EXPECT_FALSE(is_game_folder_name("dcs.openbeta"));
#endif
}

TEST(BaseFolder, NothingFoundNamesEveryPlaceLookedInOnce) {
    TempDir root;
    const fs::path home = root / "home";
    const HomeCase c{
        "Nothing",
        {proton_entry(kSteam, "1000"), kSteam + "steamapps/compatdata/2000/pfx",
         ".wine/drive_c/users/pilot/Saved Games", "Games/not-a-prefix", "Saved Games/DCS_F4E"},
        {{kSteam + "steamapps/libraryfolders.vdf", vdf_listing({kSteam})}},
        {},
        {},
        {}};
    ASSERT_TRUE(make_home(home, c));
#ifndef _WIN32
    // The same Steam folder reached twice more, as Steam's own links do.
    fs::create_directories(home / ".steam");
    fs::create_directory_symlink(below(home, kSteam), home / ".steam" / "steam");
    fs::create_directory_symlink(below(home, kSteam), home / ".steam" / "root");
#endif

    const BaseFolderSearch search = find_base_folders(home, kLinux);
    EXPECT_EQ(search.base_folders, std::vector<fs::path>{home / "Saved Games" / "DCS.openbeta"});
    const fs::path steam_entry = below(home, proton_entry(kSteam, "1000"));
    const fs::path wine_user = below(home, ".wine/drive_c/users/pilot/Saved Games");
    const std::vector<fs::path> expected{home / "Saved Games" / "DCS", steam_entry / "DCS.openbeta",
                                         steam_entry / "DCS", wine_user / "DCS.openbeta",
                                         wine_user / "DCS"};
    EXPECT_EQ(search.also_looked_in, expected);
}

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
    const char* name;
    std::vector<const char*> made;      // below the root: "home/..." or "D/Games/..."
    bool known_is_usual;                // the system names the usual Saved Games
    bool system_knows;                  // the system names a Saved Games folder at all
    std::vector<const char*> expected;  // below the root
    std::vector<const char*> also_looked_in;
};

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
        for (const char* folder : c.made) fs::create_directories(below(root.path(), folder));
        const fs::path moved =
            c.known_is_usual ? home / "Saved Games" : below(root.path(), "D/Games");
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
const std::string kRoot = "D:\\";
constexpr bool kPathsAreBytes = false;
#else
const std::string kRootInVdf = "/";
const std::string kRoot = "/";
constexpr bool kPathsAreBytes = true;
#endif

struct VdfCase {
    const char* name;
    std::string text;                   // "@R@" stands for kRootInVdf
    std::vector<std::string> expected;  // "@R@" stands for kRoot
};

std::string with_root(std::string text, const std::string& root) {
    for (std::size_t at; (at = text.find("@R@")) != std::string::npos;) text.replace(at, 3, root);
    return text;
}

TEST(LibraryFolders, TolerantReaderOfPathValues) {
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
            expected.push_back(fs::path(std::u8string(text.begin(), text.end())));
        }
        EXPECT_EQ(read_library_folders(with_root(c.text, kRootInVdf)), expected) << c.name;
    }
    // Bytes that are not UTF-8: a folder name on Linux, nothing on Windows, never a failure.
    const std::string not_utf8 = with_root("\"1\" { \"path\" \"@R@lib\xff\xfe\" }", kRootInVdf);
    EXPECT_NO_THROW(EXPECT_EQ(read_library_folders(not_utf8).size(), kPathsAreBytes ? 1u : 0u));
}

TEST(LutrisGames, TolerantReaderOfTheGamesPrefix) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"game:\n  exe: /g/bin/DCS.exe\n  prefix: /g/dcs\n  arch: win64\nwine:\n  version: x\n",
         "/g/dcs"},
        {"system:\n  env: {}\ngame:\n  prefix: '/g/it''s here'\n", "/g/it's here"},
        {"game:\r\n    prefix: \"/g/a \\\"b\\\"\"  # quoted\r\n", "/g/a \"b\""},
        {"# comment\ngame: # the game\n  args: -w\n  prefix: /g/plain # comment\n", "/g/plain"},
        {"game:\n  launch_configs:\n    prefix: /not/this\n  prefix: /g/this\n", "/g/this"},
        {"game:\n  launch_configs:\n    prefix: /not/this\n", std::nullopt},
        {"wine:\n  prefix: /not/the/game\ngame:\n  exe: x\n", std::nullopt},
        {"game:\n  prefix:\n", std::nullopt},
        {"game:\n  prefix: '/never/closed\n", std::nullopt},
        {"game:\nprefix: /not/in/game\n", std::nullopt},
        {"", std::nullopt},
        {std::string("\0\xff\xfegame:\n\t prefix: x", 20), std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(read_lutris_prefix(text), expected) << text;
    }
}

// Game files are read only at their start: a huge one names nothing, and its neighbours still
// count.
TEST(LutrisGames, AHugeGameFileNamesNothing) {
    TempDir root;
    const fs::path home = root / "home";
    const fs::path games = home / ".local" / "share" / "lutris" / "games";
    write_text(games / "huge.yml",
               "game:\n" + std::string(8 << 20, '#') + "\n  prefix: ~/far/away\n");
    write_text(games / "small.yml", "game:\n  prefix: ~/near\n");
    write_text(games / "notes.txt", "game:\n  prefix: ~/not/a/game/file\n");
    EXPECT_EQ(lutris_prefixes(home), std::vector<fs::path>{home / "near"});
}

TEST(SteamLibraries, EachLibraryOnceAndOnlyThoseThatExist) {
    TempDir root;
    const fs::path home = root / "home";
    const fs::path steam = home / ".local" / "share" / "Steam";
    const fs::path second = root / "disk2" / "SteamLibrary";
    fs::create_directories(steam / "steamapps");
    fs::create_directories(second);
    write_text(steam / "steamapps" / "libraryfolders.vdf",
               library_list({steam, second, root / "absent", second}));
#ifndef _WIN32
    fs::create_directories(home / ".steam");
    fs::create_directory_symlink(steam, home / ".steam" / "steam");
#endif
    EXPECT_EQ(steam_libraries(home), (std::vector<fs::path>{steam, second}));
}

}  // namespace
}  // namespace vireska
