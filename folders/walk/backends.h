#pragma once

// Internal to the folders library: the backends behind get_folder_size and
// clear_folder_contents.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "folders/fs_failure.h"

namespace vireska::detail {

std::uint64_t posix_folder_size(const std::filesystem::path& start_path, unsigned threads);
std::uint64_t portable_folder_size(const std::filesystem::path& start_path, unsigned threads);
#ifdef _WIN32
std::uint64_t windows_folder_size(const std::filesystem::path& start_path, unsigned threads);
#endif

// Empty the folder (its existence has been checked); nullopt on success. `threads` and
// `paired_from` are ClearOptions's. With `keep_modified_time` the folder's own modification time
// is put back afterwards.
std::optional<FsFailure> posix_empty_folder(const std::filesystem::path& folder_path,
                                            unsigned threads, std::size_t paired_from,
                                            bool keep_modified_time);
// The threads the posix emptier runs on, the caller's included, when asked for `requested` (0:
// the automatic count).
unsigned posix_emptying_threads(unsigned requested);
#ifdef _WIN32
std::optional<FsFailure> windows_empty_folder(const std::filesystem::path& folder_path,
                                              bool keep_modified_time);
#endif

}  // namespace vireska::detail
