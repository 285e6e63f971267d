/*
 * Checks how the list of folders to clear is built, from a home directory or from a base folder
 * already found, and how the home directory is picked on POSIX and on Windows. The two pickers get
 * their environment as a lookup function, so their tests feed them a small map in place of the
 * process's real variables. Only the last test asks for the real home.
 */
#include "folders/folder_info.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "folders/home_directory.h"
#include "support/temp_dir.h"

namespace vireska {
namespace {

namespace fs = std::filesystem;

TEST(FoldersToClear, FiveRecordsInOrderBelowTheBaseFolder) {
    testing::TempDir home;
    FolderList folders = make_folders_to_clear(home.path());
    // The loop below runs to the list's own size, so this array needs an entry for each folder, in
    // the list's order.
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

TEST(BaseFolder, FiveRecordsInTheFolderFound) {
    const FolderList folders = make_folders_in(fs::path("D:") / "Games" / "DCS.openbeta");
    // Index 3 is metashaders2 in the order checked above.
    EXPECT_EQ(folders[3].path, fs::path("D:") / "Games" / "DCS.openbeta" / "metashaders2");
    EXPECT_EQ(base_folder_of(folders), fs::path("D:") / "Games" / "DCS.openbeta");
}

using Environment = std::map<std::string, fs::path, std::less<>>;

// The returned function keeps a reference to the map, so the map must outlive it; the tests hold
// theirs in named locals. An absent name gives nullopt, but a name set to nothing gives an empty
// path, so the two stay distinct.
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
    // The two values are expected joined with nothing between them: D: and \Users\pilot give
    // D:\Users\pilot.
    EXPECT_EQ(windows_home_directory(lookup_in(drive_and_path)), fs::path("D:\\Users\\pilot"));

    const Environment nothing;
    EXPECT_EQ(windows_home_directory(lookup_in(nothing)), std::nullopt);
}

TEST(HomeDirectory, TestsRunWithATemporaryHome) {
    const auto home = find_home_directory();
    ASSERT_TRUE(home.has_value());
    // rfind from position 0 can match only at the start, so 0 means the name begins with this
    // prefix.
    EXPECT_EQ(home->filename().string().rfind("vireska-home-", 0), 0u) << *home;
}

}  // namespace
}  // namespace vireska
