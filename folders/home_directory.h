#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace vireska {

// Reads one environment variable; nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::filesystem::path>(std::string_view name)>;
// The running user's home directory from the account database; nullopt when there is none.
using AccountLookup = std::function<std::optional<std::filesystem::path>()>;

// POSIX rule: HOME when set, else the account database. An empty value counts as unset, since
// an empty home would put the base folder below the working directory.
std::optional<std::filesystem::path> posix_home_directory(const EnvLookup& env,
                                                          const AccountLookup& account);

// Windows rule: USERPROFILE when set, else HOMEDRIVE followed by HOMEPATH.
std::optional<std::filesystem::path> windows_home_directory(const EnvLookup& env);

// The platform's home directory, by the platform's rule.
std::optional<std::filesystem::path> find_home_directory();

}  // namespace vireska
