#pragma once

// Internal to the folders library: the posix side of the bounds the walks keep.

#include <filesystem>
#include <optional>

#include "folders/walk/backends.h"

namespace vireska::detail {

// Opens the folder through links, as the walks do, and checks where it leads. The descriptor,
// or -1 with `failure` set: the system's error, or the refusal to go there.
int open_folder_in_bounds(const std::filesystem::path& folder_path,
                          std::optional<FsFailure>& failure);

}  // namespace vireska::detail
