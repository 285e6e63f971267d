#pragma once

// Deletions timed against each other: every contender deletes its own identical, freshly built
// copy in every run, and the ratios are taken run by run.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/reference_tree.h"
#include "bench/timing.h"

namespace vireska::bench {

struct Contender {
    std::string name;
    std::function<double(const std::filesystem::path&)> time_once;  // milliseconds
    std::vector<double> milliseconds;                               // one per run
};

// Runs every contender `runs` times below `scratch`: each run builds one copy per contender,
// then times them one after another, starting with the next contender each run to spread the
// machine's other load. `before_each` runs before every timing, `after_run(run)` after each
// run's timings; the copies are removed after that. Returns what the last copy held.
inline TreeStats time_on_fresh_copies(
    std::vector<Contender>& contenders, int runs, const std::filesystem::path& scratch,
    const std::function<TreeStats(const std::filesystem::path&)>& build,
    const std::function<void()>& before_each, const std::function<void(int)>& after_run) {
    TreeStats stats;
    for (int run = 0; run < runs; ++run) {
        std::vector<std::filesystem::path> copies;
        for (std::size_t i = 0; i < contenders.size(); ++i) {
            copies.push_back(scratch / ("copy-" + std::to_string(i)));
            stats = build(copies.back());
        }
        for (std::size_t i = 0; i < contenders.size(); ++i) {
            const std::size_t which = (static_cast<std::size_t>(run) + i) % contenders.size();
            before_each();
            contenders[which].milliseconds.push_back(contenders[which].time_once(copies[which]));
        }
        after_run(run);
        for (const std::filesystem::path& copy : copies) std::filesystem::remove_all(copy);
    }
    return stats;
}

// The median over the runs of `numerator`'s time over `denominator`'s in the same run.
inline double median_ratio(const Contender& numerator, const Contender& denominator) {
    std::vector<double> ratios;
    for (std::size_t run = 0; run < numerator.milliseconds.size(); ++run) {
        ratios.push_back(numerator.milliseconds[run] / denominator.milliseconds[run]);
    }
    return median(ratios);
}

}  // namespace vireska::bench
