// Placeholder until the walk lands.
#include "folders/measure.h"

#include "folders/backends.h"

namespace vireska {

FsBackend default_backend() {
#ifdef _WIN32
    return FsBackend::portable;
#else
    return FsBackend::posix;
#endif
}

// A default WalkOptions carries default_backend() and 0 threads, so calling with a path alone is
// the same as passing untouched options.
std::uint64_t get_folder_size(const std::filesystem::path& start_path) {
    return get_folder_size(start_path, WalkOptions{});
}

std::uint64_t get_folder_size(const std::filesystem::path&, const WalkOptions&) { return 0; }

}  // namespace vireska
