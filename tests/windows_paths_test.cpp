// What only a Windows runtime shows: the manifest in effect, the home directory read from the
// real environment, native path text with backslashes in log lines, reparse points, read-only
// and open files, trees deeper than MAX_PATH, and where a folder leads.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "folders/base_folder.h"
#include "folders/clear_folder.h"
#include "folders/folder_info.h"
#include "folders/fs_failure.h"
#include "folders/home_directory.h"
#include "folders/measure.h"
#include "folders/path_text.h"
#include "folders/walk/boundary.h"
#include "support/backend_names.h"
#include "support/temp_dir.h"
#include "support/windows_links.h"
#include "texts/texts.h"

namespace vireska {
namespace {

namespace fs = std::filesystem;
using testing::backend_name;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// UTF-8 by the system's own conversion, independent of the code under test.
std::string utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(),
                          size, nullptr, nullptr);
    return narrow;
}

// Sets (or, with nullptr, removes) an environment variable for one test, then restores it.
class ScopedEnv {
  public:
    ScopedEnv(const wchar_t* name, const wchar_t* value) : name_(name) {
        if (const wchar_t* old = _wgetenv(name)) old_ = old;
        set(value);
    }
    ~ScopedEnv() { set(old_ ? old_->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    void set(const wchar_t* value) {
        // An empty value removes the variable.
        if (_wputenv_s(name_.c_str(), value != nullptr ? value : L"") != 0) std::abort();
    }
    std::wstring name_;
    std::optional<std::wstring> old_;
};

class RecordingLog : public LogWriter {
  public:
    void write(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

// The system's description of an error, as an error line gives it.
std::string system_message(DWORD error) {
    std::string message = std::system_category().message(static_cast<int>(error));
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    return message;
}

DWORD attributes_of(const fs::path& path) {
    return ::GetFileAttributesW(path.c_str());
}

bool is_reparse_point(const fs::path& path) {
    const DWORD attributes = attributes_of(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST(WindowsManifest, MakesUtf8TheActiveCodePage) {
    EXPECT_EQ(::GetACP(), static_cast<UINT>(CP_UTF8));
}

TEST(WindowsManifest, AsksForLongPaths) {
    const HRSRC found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr) << "no manifest resource in the executable";
    const HGLOBAL loaded = ::LoadResource(nullptr, found);
    ASSERT_NE(loaded, nullptr);
    const std::string manifest(static_cast<const char*>(::LockResource(loaded)),
                               ::SizeofResource(nullptr, found));
    EXPECT_THAT(manifest, HasSubstr(">true</longPathAware>"));
    EXPECT_THAT(manifest, HasSubstr(">UTF-8</activeCodePage>"));
}

// The home from the environment: USERPROFILE, else HOMEDRIVE and HOMEPATH joined, else none;
// the five folders then lie in its Saved Games\DCS.openbeta.
TEST(WindowsHome, ComesFromTheProfileElseFromDriveAndPath) {
    struct Case {
        const char* name;
        const wchar_t* profile;
        const wchar_t* drive;
        const wchar_t* path;
        const wchar_t* home;  // nullptr: none
    };
    const Case cases[] = {
        {"UserProfileWins", L"C:\\Users\\Ελένη", L"D:", L"\\Users\\other", L"C:\\Users\\Ελένη"},
        {"DriveAndPathJoined", nullptr, L"D:", L"\\Users\\Ελένη", L"D:\\Users\\Ελένη"},
        {"NoneWithoutAPath", nullptr, L"C:", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        ScopedEnv profile(L"USERPROFILE", c.profile);
        ScopedEnv drive(L"HOMEDRIVE", c.drive);
        ScopedEnv path(L"HOMEPATH", c.path);
        const std::optional<fs::path> home = find_home_directory();
        if (c.home == nullptr) {
            EXPECT_EQ(home, std::nullopt) << c.name;
            continue;
        }
        ASSERT_EQ(home, fs::path(c.home)) << c.name;
        const FolderList folders = make_folders_to_clear(*home);
        const std::string base = utf8(std::wstring(c.home) + L"\\Saved Games\\DCS.openbeta");
        EXPECT_EQ(path_text(base_folder_of(folders)), base) << c.name;
        for (const FolderInfo& folder : folders)
            EXPECT_EQ(path_text(folder.path), base + "\\" + folder.name) << c.name;
    }
}

// A home folder with Greek letters below the test's temporary folder, set as USERPROFILE.
class WindowsHomeTree : public ::testing::Test {
  protected:
    testing::TempDir root{"vireska-win"};
    fs::path home = root.path() / L"Ελένη";
    ScopedEnv profile{L"USERPROFILE", home.c_str()};
    FolderList folders = make_folders_to_clear(find_home_directory().value());

    // The record's path as the user must see it, converted by the system.
    std::string shown(const FolderInfo& folder) const {
        return utf8(home.native() + L"\\Saved Games\\DCS.openbeta\\" +
                    std::wstring(folder.name.begin(), folder.name.end()));
    }
};

TEST_F(WindowsHomeTree, LogLinesShowBackslashedNativePaths) {
    ASSERT_EQ(default_backend(), FsBackend::windows);
    const FolderInfo& logs = folders[1];
    testing::write_file(logs.path / "dcs.log", 1000);
    testing::write_file(logs.path / "old" / "deeper" / "dcs.old.log", 24);
    ASSERT_EQ(get_folder_size(logs.path), 1024u);

    const std::string logs_text = shown(logs);
    ASSERT_THAT(logs_text, ::testing::MatchesRegex("\\w:\\\\.*"));  // a drive letter
    ASSERT_THAT(logs_text, EndsWith("\\Ελένη\\Saved Games\\DCS.openbeta\\Logs"));
    ASSERT_EQ(logs_text.find('/'), std::string::npos);

    RecordingLog log;
    EXPECT_EQ(clear_folder_contents(logs.path, log, LANG_EN), ClearOutcome::emptied);
    EXPECT_THAT(log.lines,
                ElementsAre("🗑️ Deleting folder contents: " + logs_text + "...\n",
                            "🎉 Content deletion complete for folder: " + logs_text + "\n"));
    EXPECT_TRUE(fs::is_directory(logs.path));
    EXPECT_TRUE(fs::is_empty(logs.path));
    EXPECT_EQ(get_folder_size(logs.path), 0u);

    RecordingLog greek;
    EXPECT_EQ(clear_folder_contents(folders[0].path, greek, LANG_EL), ClearOutcome::missing);
    EXPECT_THAT(greek.lines,
                ElementsAre("✅ Ο φάκελος δεν υπάρχει: " + shown(folders[0]) + " (Παράλειψη)\n"));
    EXPECT_FALSE(fs::exists(folders[0].path));
}

// Whether the file opens as the emptier opens a read-only entry.
bool opens_for_deletion(const fs::path& file) {
    const HANDLE handle =
        ::CreateFileW(file.c_str(), DELETE | FILE_WRITE_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(handle);
    return true;
}

// As rm -rf deletes write-protected files on Linux, read-only, hidden and system entries go
// like any other.
TEST_F(WindowsHomeTree, ReadOnlyHiddenAndSystemEntriesAreDeleted) {
    const FolderInfo& temp = folders[2];
    testing::write_file(temp.path / "read-only.bin", 100);
    testing::write_file(temp.path / "hidden-system.bin", 100);
    testing::write_file(temp.path / "sub" / "inner" / "read-only.bin", 100);
    const std::pair<fs::path, DWORD> marked[] = {
        {temp.path / "read-only.bin", FILE_ATTRIBUTE_READONLY},
        {temp.path / "hidden-system.bin", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
        {temp.path / "sub" / "inner" / "read-only.bin", FILE_ATTRIBUTE_READONLY},
        {temp.path / "sub" / "inner", FILE_ATTRIBUTE_READONLY},
        {temp.path / "sub", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
    };
    bool unmarked = false;
    for (const auto& [path, attribute] : marked) {
        // Windows does not honour the read-only attribute on a folder: its entries can still be
        // deleted. Wine turns it into the host's write permission, which binds an ordinary user
        // (and only lets root through), so under Wine only the files carry the case.
        if (fs::is_directory(path) && testing::running_under_wine()) continue;
        const DWORD before = attributes_of(path);
        ::SetFileAttributesW(path.c_str(), before | attribute);
        ASSERT_EQ(attributes_of(path) & attribute, attribute) << path.string();
        // Windows lets a read-only file be opened to change its attributes and delete it, as
        // the emptier opens it. Wine binds that by the host's write permission too, so for an
        // ordinary user there the file cannot carry the case.
        if ((attribute & FILE_ATTRIBUTE_READONLY) != 0 && testing::running_under_wine() &&
            !opens_for_deletion(path)) {
            ::SetFileAttributesW(path.c_str(), before);
            unmarked = true;
        }
    }
    if (unmarked)
        std::cout << "Wine binds read-only files by the host's permissions here: unmarked\n";

    RecordingLog log;
    EXPECT_EQ(clear_folder_contents(temp.path, log, LANG_EN), ClearOutcome::emptied)
        << ::testing::PrintToString(log.lines);
    EXPECT_TRUE(fs::is_empty(temp.path));
}

// A file that another program holds open without sharing deletion cannot go: the folder stops
// with the system's own message and the file's path.
TEST_F(WindowsHomeTree, FileInUseEndsTheFolderWithTheSystemsMessage) {
    const FolderInfo& logs = folders[1];
    const fs::path in_use = logs.path / "dcs.log";
    testing::write_file(in_use, 10);
    const HANDLE held = ::CreateFileW(in_use.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    RecordingLog log;
    const ClearOutcome outcome = clear_folder_contents(logs.path, log, LANG_EN);
    ::CloseHandle(held);

    EXPECT_EQ(outcome, ClearOutcome::failed);
    EXPECT_THAT(log.lines, ElementsAre("🗑️ Deleting folder contents: " + shown(logs) + "...\n",
                                       "❌ Error deleting content for folder: " + shown(logs) +
                                           ": " + system_message(ERROR_SHARING_VIOLATION) + " [" +
                                           utf8(in_use.native()) + "]\n"));
    EXPECT_TRUE(fs::exists(in_use));
}

// Sets one value of the user's registry for one test, then puts the old one back.
class ScopedUserRegistryValue {
  public:
    ScopedUserRegistryValue(const wchar_t* key, const wchar_t* name, const std::wstring& value)
        : key_(key), name_(name) {
        DWORD size = 0;
        if (::RegGetValueW(HKEY_CURRENT_USER, key, name,
                           RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type_, nullptr,
                           &size) == ERROR_SUCCESS) {
            old_.emplace(size / sizeof(wchar_t), L'\0');
            ::RegGetValueW(HKEY_CURRENT_USER, key, name,
                           RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type_,
                           old_->data(), &size);
        }
        set(REG_EXPAND_SZ, value);
    }
    ~ScopedUserRegistryValue() {
        if (old_) {
            set(type_, old_->c_str());
        } else {
            ::RegDeleteKeyValueW(HKEY_CURRENT_USER, key_, name_);
        }
    }
    ScopedUserRegistryValue(const ScopedUserRegistryValue&) = delete;
    ScopedUserRegistryValue& operator=(const ScopedUserRegistryValue&) = delete;

  private:
    void set(DWORD type, const std::wstring& value) {
        const LSTATUS status =
            ::RegSetKeyValueW(HKEY_CURRENT_USER, key_, name_, type, value.c_str(),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        if (status != ERROR_SUCCESS) std::abort();
    }
    const wchar_t* key_;
    const wchar_t* name_;
    DWORD type_ = REG_EXPAND_SZ;
    std::optional<std::wstring> old_;
};

// A player who moved Saved Games to another drive: the system says where it is now, and the
// game's folder there, named as today's installations name it, is the one measured and emptied.
// Only under Wine, whose prefix belongs to the test run; on a real PC the player's own setting
// is left alone.
TEST_F(WindowsHomeTree, MovedSavedGamesFolderIsFoundMeasuredAndEmptied) {
    if (!testing::running_under_wine()) {
        GTEST_SKIP() << "moving the Saved Games folder would change this PC's own setting";
    }
    const fs::path moved = root.path() / "D" / "Saved Games";
    testing::write_file(moved / "DCS" / "Logs" / "dcs.log", 1500);
    testing::write_file(moved / "DCS" / "Config" / "options.lua", 40);
    const ScopedUserRegistryValue location(
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
        L"{4C5C32FF-BB9D-43b0-B5B4-2D72E54EAAA4}", moved.native());

    const std::optional<fs::path> saved_games = saved_games_folder();
    ASSERT_TRUE(saved_games.has_value());
    EXPECT_TRUE(fs::equivalent(*saved_games, moved)) << saved_games->string();
    ASSERT_FALSE(fs::exists(base_folder_of(folders))) << "nothing below the home";

    const BaseFolderSearch search = find_base_folders(home, places_to_look());
    ASSERT_EQ(search.base_folders.size(), 1u);
    const FolderList found = make_folders_in(search.base_folders.front());
    EXPECT_EQ(search.base_folders.front(), *saved_games / "DCS");
    EXPECT_EQ(get_folder_size(found[1].path), 1500u);
    RecordingLog log;
    EXPECT_EQ(clear_folder_contents(found[1].path, log, LANG_EN), ClearOutcome::emptied);
    EXPECT_TRUE(fs::is_empty(moved / "DCS" / "Logs"));
    EXPECT_EQ(fs::file_size(moved / "DCS" / "Config" / "options.lua"), 40u);
}

// Where deletion keeps a name listed until every handle on it closes (the legacy way, which
// FAT, SMBv1 and Wine use), a scanner holding a deleted file open for a moment must not make
// its folder fail; one holding it for longer than the wait is reported, not waited out.
struct PendingCase {
    const char* name;
    DWORD held_ms;
    ClearOutcome outcome;
};

void PrintTo(const PendingCase& c, std::ostream* out) {
    *out << c.name;
}

class PendingDeletion : public WindowsHomeTree,
                        public ::testing::WithParamInterface<PendingCase> {};

TEST_P(PendingDeletion, IsWaitedForBrieflyThenReported) {
    const PendingCase& c = GetParam();
    const FolderInfo& logs = folders[1];
    const fs::path scanned = logs.path / "old" / "dcs.log";
    testing::write_file(scanned, 10);
    testing::write_file(logs.path / "old" / "more.log", 10);
    const HANDLE held = ::CreateFileW(scanned.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::thread scanner([&] {
        ::Sleep(c.held_ms);
        ::CloseHandle(held);
    });

    RecordingLog log;
    const ClearOutcome outcome = clear_folder_contents(logs.path, log, LANG_EN);
    scanner.join();

    EXPECT_EQ(outcome, c.outcome) << ::testing::PrintToString(log.lines);
    if (c.outcome == ClearOutcome::emptied) {
        EXPECT_TRUE(fs::is_empty(logs.path));
    } else {
        EXPECT_THAT(log.lines,
                    ElementsAre("🗑️ Deleting folder contents: " + shown(logs) + "...\n",
                                "❌ Error deleting content for folder: " + shown(logs) + ": " +
                                    system_message(ERROR_DIR_NOT_EMPTY) + " [" +
                                    utf8((logs.path / "old").native()) + "]\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(HeldFor, PendingDeletion,
                         ::testing::Values(PendingCase{"AMoment", 300, ClearOutcome::emptied},
                                           PendingCase{"LongerThanTheWait", 2500,
                                                       ClearOutcome::failed}),
                         [](const auto& info) { return std::string(info.param.name); });

// Handle-relative names are short whatever the depth: a tree many times deeper than MAX_PATH,
// with more levels than the walks keep handles for and folders beside every level so that the
// walks come back to levels they had to close, is measured exactly and emptied. (Wine hands
// whole paths to Linux, which stops at 4096 bytes, so the tree stays below that.)
TEST_F(WindowsHomeTree, TreeFarDeeperThanMaxPathIsMeasuredAndEmptied) {
    constexpr int kLevels = 60;
    const FolderInfo& shaders = folders[3];
    fs::create_directories(shaders.path);
    // Paths this long need the \\?\ form to be created.
    std::wstring level_path = testing::without_length_limit(shaders.path).native();
    std::uint64_t bytes = 0;
    const auto make_file = [&bytes](const std::wstring& path, DWORD size) {
        const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            ADD_FAILURE() << "cannot create a file: error " << ::GetLastError();
            return;
        }
        const std::string data(size, 'x');
        DWORD written = 0;
        ::WriteFile(file, data.data(), size, &written, nullptr);
        ::CloseHandle(file);
        bytes += written;
    };
    for (int level = 0; level < kLevels; ++level) {
        make_file(level_path + L"\\shader.bin", static_cast<DWORD>(level % 7 + 1));
        for (const wchar_t* side : {L"\\aside-", L"\\zside-"}) {
            const std::wstring side_path = level_path + side + std::to_wstring(level);
            ASSERT_TRUE(::CreateDirectoryW(side_path.c_str(), nullptr)) << ::GetLastError();
            make_file(side_path + L"\\variant.bin", 3);
        }
        level_path += L"\\a-level-name-long-enough-to-pass-max-path-soon";
        ASSERT_TRUE(::CreateDirectoryW(level_path.c_str(), nullptr)) << ::GetLastError();
    }
    ASSERT_GT(level_path.size(), 10u * MAX_PATH);

    EXPECT_EQ(get_folder_size(shaders.path, WalkOptions{FsBackend::windows}), bytes);
    RecordingLog log;
    EXPECT_EQ(clear_folder_contents(shaders.path, log, LANG_EN), ClearOutcome::emptied)
        << ::testing::PrintToString(log.lines);
    EXPECT_TRUE(fs::is_empty(shaders.path));
}

// A folder holding an ordinary file and one reparse point to a directory outside it, measured
// by each walk and emptied.
class WindowsReparsePoint : public WindowsHomeTree,
                            public ::testing::WithParamInterface<FsBackend> {
  protected:
    void SetUp() override {
        testing::write_file(outside / "keep.bin", 5000);
        testing::write_file(fxo.path / "shader.fxo", 7);
    }

    void expect_treated_as_link(const fs::path& link) {
        EXPECT_EQ(get_folder_size(fxo.path, WalkOptions{GetParam()}), 7u)
            << "measured through the reparse point";

        RecordingLog log;
        EXPECT_EQ(clear_folder_contents(fxo.path, log, LANG_EN), ClearOutcome::emptied)
            << ::testing::PrintToString(log.lines);
        EXPECT_EQ(attributes_of(link), INVALID_FILE_ATTRIBUTES) << "the link was not removed";
        EXPECT_TRUE(fs::is_empty(fxo.path));
        EXPECT_EQ(fs::file_size(outside / "keep.bin"), 5000u) << "the target was touched";
    }

    const FolderInfo& fxo = folders[4];
    fs::path outside = root.path() / "outside";
};

TEST_P(WindowsReparsePoint, JunctionIsNeverEnteredAndRemovedAsALink) {
    const fs::path junction = fxo.path / "junction";
    if (const DWORD error = testing::make_junction(junction, outside); error != 0) {
        GTEST_SKIP() << "this runtime cannot create a directory junction (error " << error
                     << "; Wine does not implement FSCTL_SET_REPARSE_POINT)";
    }
    ASSERT_TRUE(is_reparse_point(junction));
    expect_treated_as_link(junction);
}

TEST_P(WindowsReparsePoint, DirectorySymbolicLinkIsNeverEnteredAndRemovedAsALink) {
    const fs::path link = fxo.path / "link";
    ::CreateSymbolicLinkW(
        link.c_str(), outside.c_str(),
        SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    // Wine reports success without making anything, so the result alone proves nothing.
    if (!is_reparse_point(link)) {
        GTEST_SKIP() << "this runtime cannot create symbolic links (Windows needs Developer Mode "
                        "or administrator rights; Wine does not make them)";
    }
    expect_treated_as_link(link);
}

// Wine opens a host link through to its target even when asked for the link itself, and would
// delete the target through such a handle. The emptier sees that the handle is not the link its
// listing showed and stops the folder there.
TEST_P(WindowsReparsePoint, HostLinkUnderWineIsNeverEntered) {
    const fs::path link = fxo.path / "host-link";
    if (!testing::make_host_link(link, outside)) {
        GTEST_SKIP() << "only Wine shows a link made by the host as a reparse point";
    }
    EXPECT_EQ(get_folder_size(fxo.path, WalkOptions{GetParam()}), 7u)
        << "measured through the reparse point";

    RecordingLog log;
    EXPECT_EQ(clear_folder_contents(fxo.path, log, LANG_EN), ClearOutcome::failed);
    EXPECT_EQ(fs::file_size(outside / "keep.bin"), 5000u) << "emptied through the link";
    ASSERT_FALSE(log.lines.empty());
    EXPECT_THAT(log.lines.back(), StartsWith("❌ Error deleting content for folder: "));
    EXPECT_THAT(log.lines.back(), HasSubstr("[" + utf8(link.native()) + "]"));
    EXPECT_TRUE(is_reparse_point(link)) << "the link is left as it was";
}

INSTANTIATE_TEST_SUITE_P(Backends, WindowsReparsePoint,
                         ::testing::Values(FsBackend::windows, FsBackend::portable),
                         [](const auto& info) { return std::string(backend_name(info.param)); });

// The windows backend with host links under Wine, wherever they lie: deep inside a subfolder
// they are neither measured nor entered, and the folder stops there; a folder that is itself a
// host link is measured and emptied through it, and stays a link.
TEST_F(WindowsHomeTree, HostLinksBelowTheFolderAreNeverFollowed) {
    const FolderInfo& temp = folders[2];
    const fs::path outside = root.path() / "outside";
    testing::write_file(outside / "keep.bin", 5000);
    testing::write_file(outside / "deeper" / "keep.bin", 6000);
    testing::write_file(temp.path / "a" / "b" / "session.tmp", 11);
    testing::write_file(temp.path / "z.tmp", 13);
    const fs::path link = temp.path / "a" / "b" / "host-link";
    if (!testing::make_host_link(link, outside)) {
        GTEST_SKIP() << "only Wine shows a link made by the host as a reparse point";
    }
    EXPECT_EQ(get_folder_size(temp.path, WalkOptions{FsBackend::windows}), 24u);

    RecordingLog log;
    EXPECT_EQ(clear_folder_contents(temp.path, log, LANG_EN), ClearOutcome::failed);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_THAT(log.lines[1], HasSubstr("only through to its target"));
    EXPECT_THAT(log.lines[1], EndsWith("[" + utf8(link.native()) + "]\n"));
    EXPECT_EQ(fs::file_size(outside / "keep.bin"), 5000u);
    EXPECT_EQ(fs::file_size(outside / "deeper" / "keep.bin"), 6000u);
    EXPECT_TRUE(is_reparse_point(link));
}

TEST_F(WindowsHomeTree, FolderThatIsAHostLinkIsEmptiedThrough) {
    const FolderInfo& tracks = folders[0];
    const fs::path real = root.path() / "tracks-on-another-disk";
    testing::write_file(real / "mission.trk", 300);
    testing::write_file(real / "old" / "mission.trk", 200);
    fs::create_directories(tracks.path.parent_path());
    if (!testing::make_host_link(tracks.path, real)) {
        GTEST_SKIP() << "only Wine shows a link made by the host as a reparse point";
    }
    EXPECT_EQ(get_folder_size(tracks.path, WalkOptions{FsBackend::windows}), 500u);

    RecordingLog log;
    EXPECT_EQ(clear_folder_contents(tracks.path, log, LANG_EN), ClearOutcome::emptied)
        << ::testing::PrintToString(log.lines);
    EXPECT_TRUE(fs::is_empty(real));
    EXPECT_TRUE(is_reparse_point(tracks.path)) << "the link itself stays";
}

// The tests' own temporary folders must go whole, links included: run-tests.cmd keeps its work
// folder when anything is left in it. A host link whose target is removed first dangles, and
// Wine lists no dangling host link, so the links have to go before any target.
TEST(TempDirUnderWine, GoesWholeWhenALinkComesAfterItsTarget) {
    fs::path removed;
    {
        testing::TempDir inner("vireska-tempdir");
        removed = inner.path();
        testing::write_file(inner / "a" / "b" / "keep.txt", 3);
        testing::write_file(inner / "z-target" / "file.bin", 5);
        if (!testing::make_host_link(inner / "a" / "b" / "link", inner / "z-target")) {
            GTEST_SKIP() << "only Wine shows a link made by the host as a reparse point";
        }
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(removed))) << removed;
}

// A tree whose paths are longer than MAX_PATH goes too: listed the usual way, such a folder
// could not be entered, and its test folder stayed.
TEST(TempDirOnWindows, GoesWholeWhenItsPathsAreLongerThanMaxPath) {
    fs::path removed;
    {
        testing::TempDir inner("vireska-tempdir");
        removed = inner.path();
        fs::path deep = testing::without_length_limit(inner.path());
        for (int level = 0; deep.native().size() < 2 * MAX_PATH; ++level) {
            deep /= L"level-" + std::to_wstring(level);
        }
        testing::write_file(deep / "file.bin", 3);
        testing::write_file(deep.parent_path() / "beside.bin", 5);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(removed))) << removed;
}

// ---------------------------------------------------------------------------------------------
// Where a folder leads: to the base folder or above, or to a folder of the base folder other
// than the five, it is neither measured, by either walk, nor emptied. The links are junctions
// on Windows and host links under Wine.

struct Boundary {
    const char* name;
    // Where the folder `temp` leads, given the base folder and the home.
    fs::path (*target)(const fs::path& base, const fs::path& home);
    std::optional<detail::OutOfBounds> refused;  // nothing when the folder works as usual
    bool through_a_second_link = false;
};

void PrintTo(const Boundary& boundary, std::ostream* out) {
    *out << boundary.name;
}

const Boundary boundaries[] = {
    {"LinkToTheBaseFolder", [](const fs::path& base, const fs::path&) { return base; },
     detail::OutOfBounds::holds_base},
    {"LinkToSavedGames", [](const fs::path& base, const fs::path&) { return base.parent_path(); },
     detail::OutOfBounds::holds_base},
    {"LinkToTheHome", [](const fs::path&, const fs::path& home) { return home; },
     detail::OutOfBounds::holds_base},
    {"LinkToTheDriveRoot", [](const fs::path& base, const fs::path&) { return base.root_path(); },
     detail::OutOfBounds::holds_base},
    {"ChainOfTwoLinksToTheBaseFolder", [](const fs::path& base, const fs::path&) { return base; },
     detail::OutOfBounds::holds_base, true},
    {"LinkToConfig", [](const fs::path& base, const fs::path&) { return base / "Config"; },
     detail::OutOfBounds::other_base_child},
    {"LinkIntoConfig",
     [](const fs::path& base, const fs::path&) { return base / "Config" / "sub"; },
     detail::OutOfBounds::other_base_child},
    {"LinkToAnotherOfTheFive", [](const fs::path& base, const fs::path&) { return base / "Logs"; },
     std::nullopt},
    {"LinkOutsideTheHome",
     [](const fs::path&, const fs::path& home) { return home.parent_path() / "elsewhere"; },
     std::nullopt},
};

class WindowsBoundary : public WindowsHomeTree,
                        public ::testing::WithParamInterface<std::tuple<FsBackend, Boundary>> {
  protected:
    // A directory link at `link` to `target`: a junction, else a host link under Wine.
    bool make_directory_link(const fs::path& link, const fs::path& target) {
        if (testing::make_junction(link, target) != 0 && !testing::make_host_link(link, target)) {
            return false;
        }
        links_.push_back(link);
        return true;
    }

    // The links go before the temporary folder, the last made first: Wine lists no dangling
    // host link, so one left dangling could not be found again.
    void TearDown() override {
        for (auto link = links_.rbegin(); link != links_.rend(); ++link) {
            const std::optional<std::string> host = testing::host_path(*link);
            if (!host || testing::host_unlink(*host) != 0) ::RemoveDirectoryW(link->c_str());
        }
    }

    fs::path base = base_folder_of(folders);

  private:
    std::vector<fs::path> links_;
};

TEST_P(WindowsBoundary, RefusesAFolderThatLeadsOutOfBounds) {
    const auto& [backend, c] = GetParam();
    const FolderInfo& temp = folders[2];
    const FolderInfo& logs = folders[1];
    testing::write_file(base / "Config" / "options.lua", 40);
    testing::write_file(base / "Config" / "sub" / "saved.lua", 50);
    testing::write_file(logs.path / "dcs.log", 60);
    testing::write_file(home.parent_path() / "beside-home" / "keep.txt", 70);
    testing::write_file(home.parent_path() / "elsewhere" / "cache.bin", 80);
    const fs::path target = c.target(base, home);

    fs::path first_hop = target;
    if (c.through_a_second_link) {
        first_hop = home.parent_path() / "hop";
        if (!make_directory_link(first_hop, target)) GTEST_SKIP() << "cannot make links here";
    }
    if (!make_directory_link(temp.path, first_hop)) {
        GTEST_SKIP() << "this runtime can make neither junctions nor host links";
    }

    if (c.refused) {
        // Measured first: should the check ever let the folder through, nothing is deleted.
        ASSERT_EQ(get_folder_size(temp.path, WalkOptions{backend}), 0u);
        RecordingLog log;
        EXPECT_EQ(clear_folder_contents(temp.path, log, LANG_EN), ClearOutcome::failed);
        const std::string why =
            detail::out_of_bounds_failure(*c.refused, temp.path, target).message();
        EXPECT_THAT(
            log.lines,
            ElementsAre("🗑️ Deleting folder contents: " + shown(temp) + "...\n",
                        "❌ Error deleting content for folder: " + shown(temp) + ": " + why + "\n"));
        EXPECT_EQ(fs::file_size(logs.path / "dcs.log"), 60u);
        EXPECT_EQ(fs::file_size(home.parent_path() / "elsewhere" / "cache.bin"), 80u);
    } else {
        EXPECT_EQ(get_folder_size(temp.path, WalkOptions{backend}),
                  get_folder_size(target, WalkOptions{FsBackend::portable}));
        RecordingLog log;
        EXPECT_EQ(clear_folder_contents(temp.path, log, LANG_EN), ClearOutcome::emptied)
            << ::testing::PrintToString(log.lines);
        EXPECT_TRUE(fs::is_empty(target));
        EXPECT_TRUE(is_reparse_point(temp.path)) << "the link itself stays";
    }
    EXPECT_EQ(fs::file_size(base / "Config" / "options.lua"), 40u);
    EXPECT_EQ(fs::file_size(base / "Config" / "sub" / "saved.lua"), 50u);
    EXPECT_EQ(fs::file_size(home.parent_path() / "beside-home" / "keep.txt"), 70u);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowsBoundary,
                         ::testing::Combine(::testing::Values(FsBackend::windows,
                                                              FsBackend::portable),
                                            ::testing::ValuesIn(boundaries)),
                         [](const auto& info) {
                             return std::string(backend_name(std::get<0>(info.param))) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace

}  // namespace vireska
