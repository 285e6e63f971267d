#include "folders/sys/usable_cpus.h"

#include <algorithm>
#include <thread>

namespace vireska {

// No affinity mask to ask: every hardware thread.
unsigned usable_cpus() {
    return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace vireska
