#include "folders/sys/usable_cpus.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <thread>

namespace vireska {

unsigned usable_cpus() {
    const unsigned everything = std::max(std::thread::hardware_concurrency(), 1u);
    // A machine with more processors than the set holds answers EINVAL: try a larger set.
    for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr) break;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        const bool known = ::sched_getaffinity(0, size, set) == 0;
        const int error = errno;
        const int count = known ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (known) return count > 0 ? static_cast<unsigned>(count) : everything;
        if (error != EINVAL) break;
    }
    return everything;
}

}  // namespace vireska
