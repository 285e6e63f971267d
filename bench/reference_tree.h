#pragma once

#include <cstdint>
#include <filesystem>

namespace vireska::bench {

struct TreeStats {
    std::uint64_t files = 0;
    std::uint64_t directories = 0;
    std::uint64_t bytes = 0;
};

// Builds, below `root`, the five folders shaped like a well-used game install: about 100,000
// sparse files, most of them in metashaders2 across a few hundred subfolders, a few tens of
// thousands in fxo on one level, a few thousand in nested temp folders, and a few dozen in
// Tracks and Logs. Deterministic, so two builds are identical copies. With `scale_down` above
// 1, every folder is still made but holds that many times fewer files, for systems where
// making files is slow.
TreeStats build_reference_tree(const std::filesystem::path& root, unsigned scale_down = 1);

}  // namespace vireska::bench
