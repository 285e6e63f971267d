#pragma once

// Internal to the folders library, posix: how many directory descriptors one walk may hold
// open at once, across all of its threads.

#include <cstddef>

#include "folders/sys/descriptor_pool.h"

namespace vireska::detail {

// A quarter of the process's soft RLIMIT_NOFILE, so that the window, Qt and a measuring walk
// running beside an emptying one keep the rest; never more than `most`, never fewer than two,
// the least one thread needs (the directory it is in and the one it is opening).
std::size_t descriptor_budget(std::size_t most);

}  // namespace vireska::detail
