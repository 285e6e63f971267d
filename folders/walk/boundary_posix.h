#pragma once

// Internal to the folders library: the posix side of the bounds the walks keep.

#include <filesystem>
#include <optional>

#include "folders/fs_failure.h"
#include "folders/walk/descriptor_posix.h"

namespace vireska::detail {

// A folder opened within bounds: its descriptor, or none and why not.
struct FolderInBounds {
    Descriptor fd{};
    std::optional<FsFailure> failure{};  // the system's error, or the refusal to go there
};

// Opens the folder through links, as the walks do, and checks where it leads.
FolderInBounds open_folder_in_bounds(const std::filesystem::path& folder_path);

}  // namespace vireska::detail
