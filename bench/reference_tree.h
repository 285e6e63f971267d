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

// The five folders, mostly nested: "temp" holds 40 folders of 100 folders of 20 small files
// each (4,000 folders of files, two levels down) and a chain of folders 60 deep with 20 files
// on every level; the other four are empty.
TreeStats build_nested_tree(const std::filesystem::path& root);

// The five folders, with 300,000 small files in one folder inside "fxo"; the rest are empty.
TreeStats build_flat_tree(const std::filesystem::path& root);

// The shader cache as the game leaves it: 40,000 files lying directly in "fxo", which the
// emptier removes one by one in the order they are listed.
TreeStats build_fxo_tree(const std::filesystem::path& root);

}  // namespace vireska::bench
