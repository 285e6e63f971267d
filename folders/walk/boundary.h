#pragma once

// Internal to the folders library: the lines no backend crosses, whatever links or mounts lie
// on the way. A folder to clean must not lead back to the base folder or above it (a link to
// "." or to the home folder would otherwise empty the game's Config and Missions, or the whole
// home), nor to a folder of the base folder other than the five. Below a folder, a mounted file
// system (another disk, a bind mount, a tmpfs) is never entered: it is left in place and named.

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "folders/fs_failure.h"

namespace vireska::detail {

// True for the five folders' own names.
bool is_folder_to_clear(std::string_view name);

// Where an opened folder turned out to lead, when that is out of bounds.
enum class OutOfBounds {
    holds_base,       // the base folder itself or one of its ancestors
    other_base_child  // inside the base folder, but not within one of the five
};

// The refusal written on the folder's error line. `resolved` is where the folder leads.
FsFailure out_of_bounds_failure(OutOfBounds kind, const std::filesystem::path& folder,
                                const std::filesystem::path& resolved);

// A decision that a failing call left unmade ends as a refusal: "could not tell" never means
// "in bounds" or "the same mount". Each names what could not be checked and the system's error.
FsFailure unchecked_bounds_failure(const std::filesystem::path& folder, std::error_code error);
FsFailure unchecked_mount_failure(const std::filesystem::path& directory, std::error_code error);

// Where the folder leads, checked on what opening it gives: nullopt when it may be emptied or
// measured, else the system's failure or the refusal.
std::optional<FsFailure> check_folder_in_bounds(const std::filesystem::path& folder_path);

// A mount point below a folder, left in place with everything behind it.
FsFailure mount_point_failure(const std::filesystem::path& mount_point);

}  // namespace vireska::detail
