/*
 * Draws random names until one creates a new directory, giving up after 100 tries.
 */
#include "bench/scratch_directory.h"

#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace vireska::bench {

ScratchDirectory::ScratchDirectory(std::string_view label) {
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        path_ = fs::temp_directory_path() /
                (std::string(label) + "-" + std::to_string(std::mt19937_64(seed())()));
        std::error_code error;
        // An existing directory also yields false, so one whose contents the destructor would
        // delete is never adopted.
        if (fs::create_directory(path_, error)) return;
    }
    throw std::runtime_error("cannot create a temporary directory");
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code error;
    // The error code keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, error);
}

}  // namespace vireska::bench
