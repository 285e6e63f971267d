#pragma once

// Internal to the folders library: the Windows side of the bounds the walks keep.

#include <filesystem>
#include <optional>

#include "folders/fs_failure.h"
#include "folders/sys/handle_windows.h"

namespace vireska::detail {

// Refuses a folder that leads to its base folder (its parent) or above, or into the base folder
// anywhere but within one of the five folders, decided on the file IDs of opened handles.
// `folder` is the folder's handle, opened through links.
std::optional<FsFailure> windows_out_of_bounds(HANDLE folder,
                                               const std::filesystem::path& folder_path);

}  // namespace vireska::detail
