/*
 * Picks the walk that measures a folder: the platform's own when the options name it, else the
 * portable one, which also serves when they name the other platform's backend.
 */
#include "folders/measure.h"

#include "folders/walk/backends.h"
#include "folders/walk/boundary.h"

namespace vireska {

FsBackend default_backend() {
#ifdef _WIN32
    return FsBackend::windows;
#else
    return FsBackend::posix;
#endif
}

std::uint64_t get_folder_size(const std::filesystem::path& start_path) {
    return get_folder_size(start_path, WalkOptions{});
}

std::uint64_t get_folder_size(const std::filesystem::path& start_path, const WalkOptions& options) {
#ifdef _WIN32
    if (options.backend == FsBackend::windows) {
        return detail::windows_folder_size(start_path, options.threads);
    }
#else
    if (options.backend == FsBackend::posix) {
        return detail::posix_folder_size(start_path, options.threads);
    }
#endif
    // A folder the check objects to gives 0, the same result as an empty one.
    if (detail::check_folder_in_bounds(start_path)) return 0;
    return detail::portable_folder_size(start_path, options.threads);
}

}  // namespace vireska
