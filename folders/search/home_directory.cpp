/*
 * Finds the user's home folder from the environment, with a fallback where the first source gives
 * nothing. The two choosers take their lookups as arguments and hold just the order of preference;
 * the readers above them do the system calls, and the last function joins the two for the platform
 * built. Nothing here tests that the folder exists.
 */
#include "folders/home_directory.h"

#include <cstdlib>
#include <string>
#include <vector>

#ifdef _WIN32
#include <cwchar>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace vireska {
namespace {

std::optional<std::filesystem::path> non_empty(std::optional<std::filesystem::path> value) {
    // A variable set to nothing counts as unset, so the next source gets its turn.
    if (value && value->empty()) return std::nullopt;
    return value;
}

#ifdef _WIN32
std::optional<std::filesystem::path> read_environment(std::string_view name) {
    // Wide lookup, so a home folder with non-ASCII letters survives intact.
    const std::wstring wide_name(name.begin(), name.end());
    const wchar_t* value = _wgetenv(wide_name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::filesystem::path(value);
}
#else
std::optional<std::filesystem::path> read_environment(std::string_view name) {
    const std::string narrow_name(name);
    const char* value = std::getenv(narrow_name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> read_account_home() {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 where it has no suggestion; 4096 is then only a first guess.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
    passwd entry{};
    passwd* found = nullptr;
    for (;;) {
        const int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit. From 4096 bytes, eight doublings reach 1 MiB, where
        // the retries end.
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // An account without an entry gives error 0 and a null `found`.
        if (error != 0 || found == nullptr || found->pw_dir == nullptr) return std::nullopt;
        // `pw_dir` points into `buffer`, so the path copies it before the buffer goes.
        return std::filesystem::path(found->pw_dir);
    }
}
#endif

}  // namespace

std::optional<std::filesystem::path> posix_home_directory(const EnvLookup& env,
                                                          const AccountLookup& account) {
    if (auto home = non_empty(env("HOME"))) return home;
    return non_empty(account());
}

std::optional<std::filesystem::path> windows_home_directory(const EnvLookup& env) {
    if (auto profile = non_empty(env("USERPROFILE"))) return profile;
    const auto drive = env("HOMEDRIVE");
    const auto home_path = non_empty(env("HOMEPATH"));
    // A drive alone is no home: "C:" means the current folder on that drive.
    if (!home_path) return std::nullopt;
    // HOMEDRIVE is "C:" and HOMEPATH "\Users\name"; they join as text, not as path parts.
    return std::filesystem::path(drive.value_or(std::filesystem::path()).native() +
                                 home_path->native());
}

std::optional<std::filesystem::path> find_home_directory() {
#ifdef _WIN32
    return windows_home_directory(read_environment);
#else
    return posix_home_directory(read_environment, read_account_home);
#endif
}

}  // namespace vireska
