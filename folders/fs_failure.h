#pragma once

// What emptying a folder reports when it stops, on every platform.

#include <filesystem>
#include <string>
#include <system_error>

namespace vireska {

// The first failure met while emptying a folder: what went wrong and where. `reason` is set
// instead of `error` when the system did not fail but the emptier refused to go on: the folder
// leads out of bounds, or a decision could not be made.
struct FsFailure {
    std::error_code error;
    std::filesystem::path path;
    std::string reason{};

    // The system's description and the failing entry, on one line.
    std::string message() const;
};

}  // namespace vireska
