#pragma once

// Internal to the folders library: what a walk reports when it stops, on every platform.

#include <filesystem>
#include <string>
#include <system_error>

namespace vireska::detail {

// The first failure met while emptying a folder: what went wrong and where. `reason` is set
// instead of `error` when the system did not fail but we refused to go on (see boundary.h).
struct FsFailure {
    std::error_code error;
    std::filesystem::path path;
    std::string reason{};

    // The system's description and the failing entry, on one line.
    std::string message() const;
};

}  // namespace vireska::detail
