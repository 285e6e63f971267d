// Lutris's game files as Lutris writes them (the fixtures, made with PyYAML), as players edit
// them, and as they are when something went wrong: malformed, binary, cut short or huge.
#include "folders/search/lutris_games.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "folders/base_folder.h"
#include "support/temp_dir.h"

namespace vireska {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_text;

const fs::path kFixtures = VIRESKA_LUTRIS_FIXTURES;

std::string fixture(const std::string& name) {
    std::ifstream file(kFixtures / (name + ".yml"), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

fs::path games_folder(const fs::path& home) {
    return home / ".local" / "share" / "lutris" / "games";
}

struct WrittenByLutris {
    const char* fixture;
    const char* prefix;
};

// The prefix each fixture was written with (see make_fixtures.py), as text, in the files' name
// order.
const WrittenByLutris kWrittenByLutris[] = {
    {"accented-latin", "/home/pilot/Jeux vidéo/Forêt noire/DCS für René"},
    {"ascii", "/home/pilot/Games/dcs-world"},
    {"colon-and-quote", "/home/pilot/Games/DCS: Pilot's world"},
    {"colon", "/home/pilot/Games/DCS: World"},
    {"emoji", "/home/pilot/Games/✈️ DCS 🛩"},
    {"greek-in-home", "~/Παιχνίδια/Πτήση/dcs-world"},
    {"greek", "/home/pilot/Παιχνίδια/dcs-world"},
    {"hash", "/home/pilot/Games/DCS #2"},
    {"in-home", "~/Games/dcs-world"},
    {"long-greek-with-spaces",
     "~/Παιχνίδια και εργαλεία/Προσομοιωτές πτήσης/Ψηφιακός προσομοιωτής μάχης/dcs world"},
    {"long-single-quoted",
     "/home/pilot/Games/DCS: the world of the digital combat simulator, Pilot's own copy of the "
     "open beta"},
    {"long-with-spaces",
     "/home/pilot/Games/Digital Combat Simulator World/the open beta of the simulator/dcs world "
     "open beta"},
    {"quotes", "/home/pilot/Games/Pilot's \"DCS\" world"},
    {"tab-and-trailing-space", "/home/pilot/Games/DCS\tworld "},
};

TEST(LutrisGames, ReadsEachFileAsPyYamlWroteIt) {
    for (const WrittenByLutris& c : kWrittenByLutris) {
        const std::string text = fixture(c.fixture);
        ASSERT_FALSE(text.empty()) << "missing fixture " << c.fixture;
        EXPECT_EQ(read_lutris_prefix(text), std::optional<std::string>(c.prefix)) << c.fixture;
    }
}

// Every fixture in one home: "~/" is the home, absolute paths stay, name order.
TEST(LutrisGames, EveryGameFileOfAHomeInNameOrder) {
    TempDir root;
    const fs::path home = root / "home";
    std::vector<fs::path> expected;
    for (const WrittenByLutris& c : kWrittenByLutris) {
        write_text(games_folder(home) / (std::string(c.fixture) + ".yml"), fixture(c.fixture));
        const std::string prefix = c.prefix;
        const bool in_home = prefix.starts_with("~/");
        const std::string path = in_home ? prefix.substr(2) : prefix;
        expected.push_back(in_home ? home / fs::path(path) : fs::path(path));
    }
    EXPECT_EQ(lutris_prefixes(home), expected);
}

// What a new player of the Greek edition meets: the game installed by Lutris into a folder with
// a Greek name.
TEST(LutrisGames, TheGameInAGreekPrefixIsFound) {
    TempDir root;
    const fs::path home = root / "home";
    write_text(games_folder(home) / "dcs-world-1700000000.yml", fixture("greek-in-home"));
    const fs::path game_folder = home / "Παιχνίδια" / "Πτήση" / "dcs-world" / "drive_c" / "users" /
                                 "pilot" / "Saved Games" / "DCS";
    fs::create_directories(game_folder);
    const BaseFolderSearch search = find_base_folders(home, PlacesToLook{std::nullopt, true});
    EXPECT_EQ(search.base_folders, std::vector<fs::path>{game_folder});
}

TEST(LutrisGames, ReaderOfTheGamesPrefix) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"game:\n  exe: /g/bin/DCS.exe\n  prefix: /g/dcs\n  arch: win64\nwine:\n  version: x\n",
         "/g/dcs"},
        {"system:\n  env: {}\ngame:\n  prefix: '/g/it''s here'\n", "/g/it's here"},
        {"game:\r\n    prefix: \"/g/a \\\"b\\\"\"  # quoted\r\n", "/g/a \"b\""},
        {"# comment\ngame: # the game\n  args: -w\n  prefix: /g/plain # comment\n", "/g/plain"},
        {"game:\n  launch_configs:\n    prefix: /not/this\n  prefix: /g/this\n", "/g/this"},
        {"game:\n  launch_configs:\n    prefix: /not/this\n", std::nullopt},
        {"game:\n  launch_configs:\n  - prefix: /not/this\n  - {prefix: /nor/this}\n",
         std::nullopt},
        {"wine:\n  prefix: /not/the/game\ngame:\n  exe: x\n", std::nullopt},
        {"game:\n  prefix:\n", std::nullopt},
        {"game:\n  prefix: ~\n", std::nullopt},  // YAML's null
        {"game:\n  prefix: ''\n", std::nullopt},
        {"game:\n  prefix: '/never/closed\n", std::nullopt},
        {"game:\nprefix: /not/in/game\n", std::nullopt},
        {"", std::nullopt},
        {std::string("\0\xff\xfegame:\n\t prefix: x", 20), std::nullopt},
        // Any YAML, as PyYAML reads it.
        {"{game: {exe: x, prefix: \"/g/fl\\u00F6w\"}}", "/g/flöw"},
        {"game:\n  prefix: |-\n    /g/literal\n", "/g/literal"},
        {"game:\n  prefix: >-\n    /g/folded\n    name\n", "/g/folded name"},
        {"game:\n  prefix: \"/g/joined\\\n    \\ here\"\n", "/g/joined here"},
        {"game:\n  prefix: !!str /g/tagged\n", "/g/tagged"},
        {"\xEF\xBB\xBFgame:\n  prefix: /g/after/a/mark\n", "/g/after/a/mark"},
        {"---\ngame:\n  prefix: /g/one/document\n...\n", "/g/one/document"},
        {"'game':\n  \"prefix\": /g/quoted/keys\n", "/g/quoted/keys"},
        // A later key wins, as in the dictionary PyYAML makes.
        {"game:\n  prefix: /g/first\n  prefix: /g/second\n", "/g/second"},
        {"game:\n  prefix: /g/first\ngame:\n  exe: x\n", std::nullopt},
        // No text, or a file PyYAML refuses whole.
        {"game:\n  prefix: [/g/a, /g/b]\n", std::nullopt},
        {"game:\n  prefix: {path: /g/a}\n", std::nullopt},
        {"game:\n  prefix: !!binary L2cvYQ==\n", std::nullopt},
        {"game:\n  prefix: &p /g/anchored\n  exe: *p\n", "/g/anchored"},
        {"base: &p /g/anchored\ngame:\n  prefix: *p\n", "/g/anchored"},
        {"base: &p [/g/a]\ngame:\n  prefix: *p\n", std::nullopt},
        {"game:\n  prefix: *undefined\n", std::nullopt},
        {"game:\n  prefix: /g/a\nsystem: !lutris/unknown {}\n", std::nullopt},
        {"game:\n  prefix: /g/a\n? [a, list]\n: as a key\n", std::nullopt},
        {"game:\n  prefix: /g/a\n---\ngame:\n  prefix: /g/b\n", std::nullopt},
        {"- game:\n    prefix: /g/in/a/list\n", std::nullopt},
        // UTF-16: Lutris reads its files as UTF-8.
        {std::string("\xFF\xFEg\0a\0m\0e\0:\0 \0{\0}\0", 16), std::nullopt},
        {"game:\n  prefix: \"/g/\xFF/not/utf-8\"\n", std::nullopt},
        {"game:\n\tprefix: /g/tab/indented\n", std::nullopt},
        {"game:\n  prefix: /g/a\n   exe: bad/indentation\n", std::nullopt},
        {"game: {prefix: /g/never/closed\n", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(read_lutris_prefix(text), expected) << text;
    }
}

// Lutris's files nest four levels deep; one that nests deeper than 64 names nothing (libyaml
// would take seconds over 64 KB of "[").
TEST(LutrisGames, NestingDeeperThanSixtyFourLevelsNamesNothing) {
    const auto nested = [](std::size_t lists) {
        return "game:\n  prefix: /g/a\nsystem: " + std::string(lists, '[') +
               std::string(lists, ']') + "\n";
    };
    EXPECT_EQ(read_lutris_prefix(nested(63)), "/g/a");  // with the top mapping, 64 levels
    EXPECT_EQ(read_lutris_prefix(nested(64)), std::nullopt);
    EXPECT_EQ(read_lutris_prefix("game: " + std::string(64 * 1024 - 6, '[')), std::nullopt);
}

// A file that is not one whole YAML document names nothing, and its neighbours still count.
TEST(LutrisGames, MalformedBinaryCutShortOrHugeFilesNameNothing) {
    std::mt19937 random(35);
    std::string binary(4096, '\0');
    for (char& byte : binary) byte = static_cast<char>(random());
    const std::string greek = fixture("greek-in-home");
    const std::string long_greek = fixture("long-greek-with-spaces");
    const std::string huge_args(64 * 1024, 'w');
    const std::pair<const char*, std::string> cases[] = {
        {"malformed", "game:\n  prefix: ~/far/away\n  - not: [a mapping\n"},
        {"binary", binary},
        {"binary after a good start", "game:\n  prefix: ~/far/away\n" + binary},
        {"nul bytes", std::string("game:\n  prefix: ~/far/away\0\0\0\n", 30)},
        {"cut in an escape", greek.substr(0, greek.find("\\u03B9") + 3)},
        {"cut in a folded line", long_greek.substr(0, long_greek.find("\\\n") + 2)},
        {"huge", "game:\n  args: " + huge_args + "\n  prefix: ~/far/away\n"},
        {"huge after its prefix", "game:\n  prefix: ~/far/away\n  args: " + huge_args + "\n"},
        {"empty", ""},
    };
    for (const auto& [name, text] : cases) {
        TempDir root;
        const fs::path home = root / "home";
        write_text(games_folder(home) / "bad.yml", text);
        write_text(games_folder(home) / "good.yml", fixture("in-home"));
        EXPECT_EQ(lutris_prefixes(home), std::vector<fs::path>{home / "Games" / "dcs-world"})
            << name;
    }
}

// Up to 64 KB a file is read whole, wherever its prefix is.
TEST(LutrisGames, AGameFileUpToTheLimitIsReadWhole) {
    TempDir root;
    const fs::path home = root / "home";
    const std::string start = "game:\n  args: ";
    const std::string end = "\n  prefix: ~/near\n";
    write_text(games_folder(home) / "full.yml",
               start + std::string(64 * 1024 - start.size() - end.size(), 'w') + end);
    EXPECT_EQ(lutris_prefixes(home), std::vector<fs::path>{home / "near"});
}

// Game files are read only up to a limit: a huge one names nothing, and its neighbours still
// count.
TEST(LutrisGames, AHugeGameFileNamesNothing) {
    TempDir root;
    const fs::path home = root / "home";
    const fs::path games = games_folder(home);
    write_text(games / "huge.yml",
               "game:\n" + std::string(8 << 20, '#') + "\n  prefix: ~/far/away\n");
    write_text(games / "small.yml", "game:\n  prefix: ~/near\n");
    write_text(games / "notes.txt", "game:\n  prefix: ~/not/a/game/file\n");
    EXPECT_EQ(lutris_prefixes(home), std::vector<fs::path>{home / "near"});
}

}  // namespace
}  // namespace vireska
