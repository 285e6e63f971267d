#include "folders/folder_info.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "folders/base_folder.h"
#include "folders/home_directory.h"
#include "support/temp_dir.h"

namespace vireska {
namespace {

namespace fs = std::filesystem;

TEST(FoldersToClear, FiveRecordsInOrderBelowTheBaseFolder) {
    testing::TempDir home;
    FolderList folders = make_folders_to_clear(home.path());
    const char* names[] = {"Tracks", "Logs", "temp", "metashaders2", "fxo"};
    const fs::path base = home.path() / "Saved Games" / "DCS.openbeta";
    for (std::size_t i = 0; i < folders.size(); ++i) {
        EXPECT_EQ(folders[i].name, names[i]);
        EXPECT_EQ(folders[i].path, base / names[i]);
        EXPECT_EQ(folders[i].size_bytes.load(), 0u);
        EXPECT_FALSE(folders[i].is_selected.load());
    }
    EXPECT_EQ(base_folder_of(folders), base);
    EXPECT_EQ(base_folder_under(home.path()), base);
}

// Where Saved Games is not below the home any more, the game's folder is looked for where the
// system says Saved Games is now; the usual place wins whenever it exists.
struct BaseFolderCase {
    const char* name;
    bool usual_exists;
    bool moved_exists;
    bool moved_is_usual;  // the system names the usual Saved Games
    bool system_knows;    // the system names a Saved Games folder at all
    bool expect_moved;
    bool expect_moved_named;  // in the error box, as another place looked in
};

TEST(BaseFolder, IsTheUsualOneUnlessOnlyTheMovedSavedGamesHoldsIt) {
    const BaseFolderCase cases[] = {
        {"UsualOnly", true, false, false, true, false, false},
        {"BothExist", true, true, false, true, false, false},
        {"MovedOnly", false, true, false, true, true, false},
        {"Neither", false, false, false, true, false, true},
        {"SystemNamesTheUsualOne", false, false, true, true, false, false},
        {"SystemKnowsNone", false, false, false, false, false, false},
    };
    for (const BaseFolderCase& c : cases) {
        testing::TempDir root;
        const fs::path home = root / "home";
        const fs::path usual = home / "Saved Games" / "DCS.openbeta";
        const fs::path moved_games = c.moved_is_usual ? home / "Saved Games" : root / "D" / "Games";
        if (c.usual_exists) fs::create_directories(usual);
        if (c.moved_exists) fs::create_directories(moved_games / "DCS.openbeta");

        const BaseFolderSearch search = find_base_folder(
            home, c.system_knows ? std::optional<fs::path>(moved_games) : std::nullopt);
        EXPECT_EQ(search.base_folder, c.expect_moved ? moved_games / "DCS.openbeta" : usual)
            << c.name;
        EXPECT_EQ(search.also_looked_in,
                  c.expect_moved_named ? std::vector<fs::path>{moved_games / "DCS.openbeta"}
                                       : std::vector<fs::path>{})
            << c.name;
    }
}

TEST(BaseFolder, FiveRecordsInTheFolderFound) {
    const FolderList folders = make_folders_in(fs::path("D:") / "Games" / "DCS.openbeta");
    EXPECT_EQ(folders[3].path, fs::path("D:") / "Games" / "DCS.openbeta" / "metashaders2");
    EXPECT_EQ(base_folder_of(folders), fs::path("D:") / "Games" / "DCS.openbeta");
}

using Environment = std::map<std::string, fs::path, std::less<>>;

EnvLookup lookup_in(const Environment& environment) {
    return [&environment](std::string_view name) -> std::optional<fs::path> {
        const auto found = environment.find(name);
        if (found == environment.end()) return std::nullopt;
        return found->second;
    };
}

TEST(HomeDirectory, PosixPrefersHomeThenTheAccountDatabase) {
    const AccountLookup account = [] { return std::optional<fs::path>("/home/pilot"); };
    const AccountLookup no_account = [] { return std::optional<fs::path>(); };

    const Environment with_home{{"HOME", "/srv/pilot"}};
    EXPECT_EQ(posix_home_directory(lookup_in(with_home), account), fs::path("/srv/pilot"));

    const Environment none;
    EXPECT_EQ(posix_home_directory(lookup_in(none), account), fs::path("/home/pilot"));
    EXPECT_EQ(posix_home_directory(lookup_in(none), no_account), std::nullopt);

    // An empty HOME would put the base folder below the working directory.
    const Environment empty_home{{"HOME", ""}};
    EXPECT_EQ(posix_home_directory(lookup_in(empty_home), account), fs::path("/home/pilot"));
}

TEST(HomeDirectory, WindowsPrefersUserProfileThenDriveAndPath) {
    const Environment profile{
        {"USERPROFILE", "C:\\Users\\pilot"}, {"HOMEDRIVE", "D:"}, {"HOMEPATH", "\\Users\\other"}};
    EXPECT_EQ(windows_home_directory(lookup_in(profile)), fs::path("C:\\Users\\pilot"));

    const Environment drive_and_path{{"HOMEDRIVE", "D:"}, {"HOMEPATH", "\\Users\\pilot"}};
    EXPECT_EQ(windows_home_directory(lookup_in(drive_and_path)), fs::path("D:\\Users\\pilot"));

    const Environment nothing;
    EXPECT_EQ(windows_home_directory(lookup_in(nothing)), std::nullopt);
}

TEST(HomeDirectory, TestsRunWithATemporaryHome) {
    const auto home = find_home_directory();
    ASSERT_TRUE(home.has_value());
    EXPECT_EQ(home->filename().string().rfind("vireska-home-", 0), 0u) << *home;
}

}  // namespace
}  // namespace vireska
