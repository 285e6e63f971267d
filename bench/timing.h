#pragma once

// What every benchmark here reports: wall-clock milliseconds, and the median of several runs.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace vireska::bench {

using Clock = std::chrono::steady_clock;

inline double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace vireska::bench
