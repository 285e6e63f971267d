#pragma once

// Internal to the folders library: how many threads a walk runs on, measuring's and the
// emptier's alike.

#include <algorithm>

#include "folders/sys/usable_cpus.h"

namespace vireska::detail {

// The threads a walk runs on, the caller's included. 0 asks for one per processor this process
// may run on, but only a few: a walk is bound by system calls, and small folders should not pay
// for many threads. An explicit count is kept, within reason, so tests can crowd a small
// machine.
inline unsigned walk_thread_count(unsigned requested) {
    constexpr unsigned automatic_limit = 8;
    constexpr unsigned explicit_limit = 64;
    if (requested == 0) {
        return std::clamp(usable_cpus(), 1u, automatic_limit);
    }
    return std::min(requested, explicit_limit);
}

}  // namespace vireska::detail
