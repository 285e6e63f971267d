#pragma once

#include <cstdint>
#include <filesystem>

#include "folders/fs_backend.h"

namespace vireska {

struct WalkOptions {
    FsBackend backend = default_backend();
    // Threads walking one tree; 0 picks a small number bounded by the hardware.
    unsigned threads = 0;
};

// Bytes in the regular and special files below start_path (file lengths, not disk blocks).
// Links are never counted nor entered; a start path that is a link to a directory is measured
// through. Failures are swallowed: what cannot be read contributes nothing.
std::uint64_t get_folder_size(const std::filesystem::path& start_path);
std::uint64_t get_folder_size(const std::filesystem::path& start_path, const WalkOptions& options);

}  // namespace vireska
