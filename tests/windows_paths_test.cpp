// What only a Windows runtime shows: the manifest in effect, the home directory read from the
// real environment, native path text with backslashes in log lines, and reparse points.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winioctl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "folders/clear_folder.h"
#include "folders/folder_info.h"
#include "folders/home_directory.h"
#include "folders/measure.h"
#include "folders/path_text.h"
#include "support/temp_dir.h"
#include "texts/texts.h"

namespace vireska {
namespace {

namespace fs = std::filesystem;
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

DWORD attributes_of(const fs::path& path) {
    return ::GetFileAttributesW(path.c_str());
}

bool is_reparse_point(const fs::path& path) {
    const DWORD attributes = attributes_of(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The mount-point layout of REPARSE_DATA_BUFFER, which only the driver kit's headers declare.
struct MountPointReparseBuffer {
    DWORD reparse_tag;
    WORD reparse_data_length;
    WORD reserved;
    WORD substitute_name_offset;
    WORD substitute_name_length;
    WORD print_name_offset;
    WORD print_name_length;
    WCHAR path_buffer[1];
};

// Makes `junction` a directory junction to `target`; 0 on success, else the system's error.
DWORD make_junction(const fs::path& junction, const fs::path& target) {
    if (!::CreateDirectoryW(junction.c_str(), nullptr)) return ::GetLastError();
    const HANDLE handle =
        ::CreateFileW(junction.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return ::GetLastError();

    const std::wstring substitute = L"\\??\\" + target.native();
    const std::wstring print = target.native();
    const auto substitute_bytes = static_cast<WORD>(substitute.size() * sizeof(WCHAR));
    const auto print_bytes = static_cast<WORD>(print.size() * sizeof(WCHAR));
    std::vector<char> storage(sizeof(MountPointReparseBuffer) + substitute_bytes + print_bytes + 8);
    auto* buffer = reinterpret_cast<MountPointReparseBuffer*>(storage.data());
    buffer->reparse_tag = IO_REPARSE_TAG_MOUNT_POINT;
    buffer->substitute_name_offset = 0;
    buffer->substitute_name_length = substitute_bytes;
    buffer->print_name_offset = static_cast<WORD>(substitute_bytes + sizeof(WCHAR));
    buffer->print_name_length = print_bytes;
    auto* names = reinterpret_cast<char*>(buffer->path_buffer);
    std::memcpy(names, substitute.c_str(), substitute_bytes + sizeof(WCHAR));
    std::memcpy(names + buffer->print_name_offset, print.c_str(), print_bytes + sizeof(WCHAR));
    // Eight bytes of name offsets and lengths, then both names with their terminators.
    buffer->reparse_data_length =
        static_cast<WORD>(8 + substitute_bytes + sizeof(WCHAR) + print_bytes + sizeof(WCHAR));

    DWORD returned = 0;
    const BOOL done =
        ::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer, buffer->reparse_data_length + 8u,
                          nullptr, 0, &returned, nullptr);
    const DWORD error = done ? 0 : ::GetLastError();
    ::CloseHandle(handle);
    if (error != 0) ::RemoveDirectoryW(junction.c_str());
    return error;
}

// Wine cannot create Windows links, yet shows a symbolic link made on the host as a directory
// reparse point, which its own std::filesystem takes for a plain directory. Makes such a link
// with the host's symlink system call; false anywhere but under Wine on x86-64.
bool make_host_link_under_wine(const fs::path& link, const fs::path& target) {
#if defined(__GNUC__) && defined(__x86_64__)
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr || ::GetProcAddress(ntdll, "wine_get_version") == nullptr) return false;
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unix_name == nullptr) return false;
    char* const unix_target = unix_name(target.c_str());
    char* const unix_link = unix_name(link.c_str());
    long result = -1;
    if (unix_target != nullptr && unix_link != nullptr) {
        constexpr long linux_x86_64_symlink = 88;
        asm volatile("syscall"
                     : "=a"(result)
                     : "0"(linux_x86_64_symlink), "D"(unix_target), "S"(unix_link)
                     : "rcx", "r11", "memory");
    }
    ::HeapFree(::GetProcessHeap(), 0, unix_target);
    ::HeapFree(::GetProcessHeap(), 0, unix_link);
    return result == 0 && is_reparse_point(link);
#else
    (void)link;
    (void)target;
    return false;
#endif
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

TEST(WindowsHome, UserProfileWinsOverDriveAndPath) {
    ScopedEnv profile(L"USERPROFILE", L"C:\\Users\\Ελένη");
    ScopedEnv drive(L"HOMEDRIVE", L"D:");
    ScopedEnv path(L"HOMEPATH", L"\\Users\\other");

    EXPECT_EQ(find_home_directory(), fs::path(L"C:\\Users\\Ελένη"));
    const FolderList folders = make_folders_to_clear(find_home_directory().value());
    EXPECT_EQ(path_text(folders[0].path), "C:\\Users\\Ελένη\\Saved Games\\DCS.openbeta\\Tracks");
    EXPECT_EQ(path_text(base_folder_of(folders)), "C:\\Users\\Ελένη\\Saved Games\\DCS.openbeta");
}

TEST(WindowsHome, WithoutUserProfileDriveAndPathAreJoined) {
    ScopedEnv profile(L"USERPROFILE", nullptr);
    ScopedEnv drive(L"HOMEDRIVE", L"D:");
    ScopedEnv path(L"HOMEPATH", L"\\Users\\Ελένη");

    EXPECT_EQ(find_home_directory(), fs::path(L"D:\\Users\\Ελένη"));
    const FolderList folders = make_folders_to_clear(find_home_directory().value());
    EXPECT_EQ(path_text(folders[4].path), "D:\\Users\\Ελένη\\Saved Games\\DCS.openbeta\\fxo");
}

TEST(WindowsHome, NoneWithoutUserProfileOrHomePath) {
    ScopedEnv profile(L"USERPROFILE", nullptr);
    ScopedEnv drive(L"HOMEDRIVE", L"C:");
    ScopedEnv path(L"HOMEPATH", nullptr);

    EXPECT_EQ(find_home_directory(), std::nullopt);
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
    ASSERT_EQ(default_backend(), FsBackend::portable);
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

TEST_F(WindowsHomeTree, ReadOnlyFileEndsTheFolderWithTheErrorLine) {
    const FolderInfo& temp = folders[2];
    const fs::path locked = temp.path / "sub" / "locked.bin";
    testing::write_file(locked, 10);
    ASSERT_TRUE(::SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY));

    RecordingLog log;
    EXPECT_EQ(clear_folder_contents(temp.path, log, LANG_EN), ClearOutcome::failed);
    ::SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_NORMAL);

    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], "🗑️ Deleting folder contents: " + shown(temp) + "...\n");
    EXPECT_THAT(log.lines[1],
                StartsWith("❌ Error deleting content for folder: " + shown(temp) + ": "));
    EXPECT_THAT(log.lines[1], HasSubstr("[" + utf8(locked.native()) + "]"));
    EXPECT_EQ(log.lines[1].find('\n'), log.lines[1].size() - 1) << "one line";
    EXPECT_TRUE(fs::exists(locked));
}

// A folder holding an ordinary file and one reparse point to a directory outside it.
class WindowsReparsePoint : public WindowsHomeTree {
  protected:
    void SetUp() override {
        testing::write_file(outside / "keep.bin", 5000);
        testing::write_file(fxo.path / "shader.fxo", 7);
    }

    void expect_treated_as_link(const fs::path& link) {
        EXPECT_EQ(get_folder_size(fxo.path), 7u) << "measured through the reparse point";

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

TEST_F(WindowsReparsePoint, JunctionIsNeverEnteredAndRemovedAsALink) {
    const fs::path junction = fxo.path / "junction";
    if (const DWORD error = make_junction(junction, outside); error != 0) {
        GTEST_SKIP() << "this runtime cannot create a directory junction (error " << error
                     << "; Wine does not implement FSCTL_SET_REPARSE_POINT)";
    }
    ASSERT_TRUE(is_reparse_point(junction));
    expect_treated_as_link(junction);
}

TEST_F(WindowsReparsePoint, DirectorySymbolicLinkIsNeverEnteredAndRemovedAsALink) {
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

TEST_F(WindowsReparsePoint, HostLinkUnderWineIsNeverEntered) {
    const fs::path link = fxo.path / "host-link";
    fs::create_directories(fxo.path);
    if (!make_host_link_under_wine(link, outside)) {
        GTEST_SKIP() << "only Wine shows a link made by the host as a reparse point";
    }
    EXPECT_EQ(get_folder_size(fxo.path), 7u) << "measured through the reparse point";

    RecordingLog log;
    const ClearOutcome outcome = clear_folder_contents(fxo.path, log, LANG_EN);
    EXPECT_EQ(fs::file_size(outside / "keep.bin"), 5000u) << "emptied through the link";
    // Wine removes such a link only together with the directory it points to, and refuses that
    // while the directory holds anything: then the folder must stop with the error line.
    if (outcome == ClearOutcome::emptied) {
        EXPECT_EQ(attributes_of(link), INVALID_FILE_ATTRIBUTES) << "the link was not removed";
    } else {
        EXPECT_EQ(outcome, ClearOutcome::failed);
        ASSERT_FALSE(log.lines.empty());
        EXPECT_THAT(log.lines.back(), StartsWith("❌ Error deleting content for folder: "));
        EXPECT_THAT(log.lines.back(), HasSubstr("[" + utf8(link.native()) + "]"));
    }
}

}  // namespace
}  // namespace vireska
