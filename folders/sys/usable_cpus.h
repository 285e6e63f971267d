#pragma once

namespace vireska {

// The processors this process may run on now: on Linux those of its affinity mask, which a
// container's cpuset or `taskset` narrows, elsewhere every hardware thread; at least 1.
// std::thread::hardware_concurrency() counts every processor of the machine instead.
unsigned usable_cpus();

}  // namespace vireska
