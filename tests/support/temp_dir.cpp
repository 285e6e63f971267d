#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include "support/windows_links.h"
#else
#include <unistd.h>
#endif
#ifdef __APPLE__
#include <stdlib.h>
#endif

namespace fs = std::filesystem;

namespace vireska::testing {
namespace {

#ifdef _WIN32
bool is_reparse_point(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Removes a junction or link as itself: a host link under Wine by the host, since Wine's own
// removal goes for the target.
void remove_link(const fs::path& link, DWORD attributes) {
    const std::optional<std::string> host = host_path(link);
    if (host && host_unlink(*host) == 0) return;
    (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ::RemoveDirectoryW(link.c_str())
                                                 : ::DeleteFileW(link.c_str());
}

// The first call of a removal that failed, with the system's reason.
class FirstFailure {
  public:
    explicit FirstFailure(fs::path root) : root_(std::move(root)) {}

    void note(BOOL succeeded, const char* call, const fs::path& entry) {
        if (succeeded || !text_.empty()) return;
        const DWORD code = ::GetLastError();
        text_ = std::string(call) + " " + entry.lexically_relative(root_).string() + ": " +
                std::error_code(static_cast<int>(code), std::system_category()).message() + " (" +
                std::to_string(code) + ")";
    }
    const std::string& text() const { return text_; }

  private:
    fs::path root_;
    std::string text_;
};

// Calls `visit(entry, attributes)` for every entry below `root`, entering no reparse point;
// entries it removes are not entered either. Lists with FindFirstFileExW on "\\?\" paths:
// std::filesystem's directory_iterator cannot list a folder whose path is longer than
// MAX_PATH here, and a test's tree below a long temporary folder easily is.
template <class Visit>
void walk_without_following(const fs::path& root, FirstFailure& failure, Visit visit) {
    std::vector<fs::path> directories{root};
    while (!directories.empty()) {
        const fs::path directory = std::move(directories.back());
        directories.pop_back();
        WIN32_FIND_DATAW found;
        const HANDLE listing =
            ::FindFirstFileExW((directory / L"*").c_str(), FindExInfoBasic, &found,
                               FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (listing == INVALID_HANDLE_VALUE) {
            failure.note(FALSE, "FindFirstFileExW", directory);
            continue;
        }
        do {
            const std::wstring_view name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const fs::path entry = directory / name;
            const DWORD attributes = found.dwFileAttributes;
            if (visit(entry, attributes) && !is_reparse_point(attributes) &&
                (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                directories.push_back(entry);
            }
        } while (::FindNextFileW(listing, &found));
        ::FindClose(listing);
    }
}

// Removes `root` and everything below it without ever entering a reparse point, and says why
// the first call that failed did, if one did.
// std::filesystem's remove_all walks into junctions and host links, which here lead to the
// home, the base folder or a drive root. Every link goes first, before any target can: Wine
// lists no dangling host link, so a link whose target had gone could no longer be found, and
// the folder would stay.
std::string remove_without_following(const fs::path& root) {
    const fs::path long_root = without_length_limit(root);
    FirstFailure failure(long_root);
    walk_without_following(long_root, failure, [](const fs::path& entry, DWORD attributes) {
        if (!is_reparse_point(attributes)) return true;
        remove_link(entry, attributes);
        return false;
    });
    std::vector<fs::path> directories;
    walk_without_following(long_root, failure, [&](const fs::path& entry, DWORD attributes) {
        if (is_reparse_point(attributes)) {
            remove_link(entry, attributes);  // made since the first pass
            return false;
        }
        ::SetFileAttributesW(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            directories.push_back(entry);
            return true;
        }
        failure.note(::DeleteFileW(entry.c_str()), "DeleteFileW", entry);
        return false;
    });
    // Parents were found before their children.
    for (auto directory = directories.rbegin(); directory != directories.rend(); ++directory) {
        failure.note(::RemoveDirectoryW(directory->c_str()), "RemoveDirectoryW", *directory);
    }
    failure.note(::RemoveDirectoryW(long_root.c_str()), "RemoveDirectoryW", long_root);
    return failure.text();
}
#endif

std::string program_name() {
#if defined(_WIN32)
    std::wstring module(MAX_PATH, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, module.data(), MAX_PATH);
    module.resize(length);
    return fs::path(module).stem().string();
#elif defined(__APPLE__)
    return getprogname();
#elif defined(__GLIBC__)
    return program_invocation_short_name;
#else
    return {};
#endif
}

// "<program>-<suite>.<test>", the test's parameter included, in characters that every file
// system takes, and short: some tests build trees whose paths must stay below MAX_PATH, since
// std::filesystem cannot list longer ones on Windows, even when the test zip is unpacked deep.
std::string owner_of_new_folder() {
    std::string owner = program_name();
    if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
        owner += std::string("-") + test->test_suite_name() + "." + test->name();
    }
    for (char& c : owner) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || std::strchr("._-", c) != nullptr;
        if (!plain) c = '_';
    }
    constexpr std::size_t kLongest = 48;
    if (owner.size() > kLongest)
        owner = owner.substr(0, kLongest / 2 - 1) + "~" + owner.substr(owner.size() - kLongest / 2);
    return owner;
}

// A test folder that outlives its test fails that test, naming what is left in it: left
// unnoticed, it would only be found later, beside the next program's folders.
void report_if_left(const fs::path& root, const std::string& why) {
    std::error_code error;
    if (!fs::exists(fs::symlink_status(root, error))) return;
    std::string left;
    int listed = 0;
#ifdef _WIN32
    const fs::path long_root = without_length_limit(root);
    FirstFailure ignored(long_root);
    walk_without_following(long_root, ignored, [&](const fs::path& entry, DWORD) {
        if (listed++ < 10) left += "\n  " + entry.lexically_relative(long_root).string();
        return true;
    });
#else
    for (auto it = fs::recursive_directory_iterator(root, error);
         !error && it != fs::recursive_directory_iterator() && listed < 10;
         it.increment(error), ++listed) {
        left += "\n  " + it->path().lexically_relative(root).string();
    }
#endif
    const std::string message = "the test folder " + root.string() + " could not be removed" +
                                (why.empty() ? std::string() : " (" + why + ")") +
                                "; it holds:" + left;
    if (::testing::UnitTest::GetInstance()->current_test_info() != nullptr) {
        ADD_FAILURE() << message;
    } else {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
}

}  // namespace

// The folder's name carries the program and test that made it, so that one left behind says
// whose it is.
TempDir::TempDir(std::string_view label) {
    std::random_device seed;
    std::mt19937 random(seed());
    const fs::path base = fs::temp_directory_path();
    const std::string owner = owner_of_new_folder();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        std::string name(label);
        if (!owner.empty()) name += "-" + owner;
        fs::path candidate = base / (name + "-" + suffix);
        std::error_code error;
        if (fs::create_directory(candidate, error)) {
            path_ = fs::canonical(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
#ifndef _WIN32
    // chmod and rm walk relative to descriptors, so trees far deeper than PATH_MAX go too;
    // remove_all keeps a whole path per level and can run out of memory on them. The path is
    // our own temporary folder, free of quotes.
    const std::string quoted = "'" + path_.string() + "'";
    const std::string command = "chmod -R u+rwX -- " + quoted + " 2>/dev/null; rm -rf -- " + quoted;
    [[maybe_unused]] const int status = std::system(command.c_str());
    std::error_code error;
    if (fs::exists(fs::symlink_status(path_, error))) {
        restore_permissions(path_);
        fs::remove_all(path_, error);
    }
    report_if_left(path_, {});
#else
    report_if_left(path_, remove_without_following(path_));
#endif
}

fs::path without_length_limit(const fs::path& path) {
#ifdef _WIN32
    if (!path.is_absolute() || path.native().starts_with(LR"(\\?\)")) return path;
    // The form takes no "." or "..", and backslashes alone.
    return fs::path(LR"(\\?\)" + path.lexically_normal().make_preferred().native());
#else
    return path;
#endif
}

void write_file(const fs::path& path, std::uint64_t size, bool sparse) {
    const fs::path file = without_length_limit(path);
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + file.string());
    if (size == 0) return;
    if (sparse) {
        out.close();
        fs::resize_file(file, size);
        return;
    }
    const std::string block(64 * 1024, 'x');
    std::uint64_t left = size;
    while (left > 0) {
        const auto chunk =
            static_cast<std::streamsize>(std::min<std::uint64_t>(left, block.size()));
        out.write(block.data(), chunk);
        left -= static_cast<std::uint64_t>(chunk);
    }
}

void write_text(const fs::path& path, std::string_view content) {
    const fs::path file = without_length_limit(path);
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

void restore_permissions(const fs::path& root) {
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(root, error))) return;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, error);
    for (auto it = fs::recursive_directory_iterator(
             root, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
        }
        error.clear();
    }
}

void date_back(const fs::path& path, std::chrono::hours age) {
#ifdef _WIN32
    // std::filesystem cannot set a folder's time with MinGW's runtime: it opens the folder
    // without backup semantics, which Windows refuses.
    const HANDLE handle = ::CreateFileW(
        path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                "date_back " + path.string());
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER time{{now.dwLowDateTime, now.dwHighDateTime}};
    time.QuadPart -= static_cast<ULONGLONG>(age.count()) * 3600ULL * 10'000'000ULL;  // 100 ns
    const FILETIME written{time.LowPart, time.HighPart};
    const bool set = ::SetFileTime(handle, nullptr, nullptr, &written) != 0;
    const DWORD failure = ::GetLastError();
    ::CloseHandle(handle);
    if (!set)
        throw std::system_error(static_cast<int>(failure), std::system_category(),
                                "date_back " + path.string());
#else
    fs::last_write_time(path, fs::file_time_type::clock::now() - age);
#endif
}

bool running_as_superuser() {
#ifdef _WIN32
    return false;
#else
    return geteuid() == 0;
#endif
}

}  // namespace vireska::testing
