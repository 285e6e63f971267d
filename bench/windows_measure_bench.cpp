// Times get_folder_size on the reference tree with the windows backend, which takes sizes from
// the directory listings, against the portable one, which asks std::filesystem for every
// file's size. Built for Windows and run there or under Wine. Prints the medians and, last, the
// median of the per-run ratios.
//
// Usage: windows_measure_bench [scale_down]   (default: the full tree)
// With scale_down N every folder holds N times fewer files, for systems where making files is
// slow (the test command runs it under Wine with 10).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "bench/reference_tree.h"
#include "bench/scratch_directory.h"
#include "bench/timing.h"
#include "folders/measure.h"
#include "folders/path_text.h"

namespace fs = std::filesystem;
using vireska::bench::Clock;
using vireska::bench::median;
using vireska::bench::milliseconds_since;

namespace {

constexpr int kRuns = 7;

struct Contender {
    const char* name;
    vireska::FsBackend backend;
    std::vector<double> milliseconds;
};

// Times the two contenders on `tree`, `threads` each, alternating; prints their medians and
// returns the median of the per-run ratios of the first to the second.
double compare(std::vector<Contender> contenders, const fs::path& tree, std::uint64_t bytes,
               unsigned threads) {
    // Each must find the tree's exact size before its speed means anything; the first
    // measurement also warms the cache.
    const auto time_once = [&](const Contender& contender) {
        const Clock::time_point start = Clock::now();
        const std::uint64_t found =
            vireska::get_folder_size(tree, vireska::WalkOptions{contender.backend, threads});
        const double elapsed = milliseconds_since(start);
        if (found != bytes) {
            throw std::runtime_error(std::string(contender.name) + " found " +
                                     std::to_string(found) + " bytes");
        }
        return elapsed;
    };
    for (const Contender& contender : contenders) time_once(contender);
    // Alternating, and starting each round with the other backend, spreads the machine's
    // other load evenly over both.
    for (int run = 0; run < kRuns; ++run) {
        for (std::size_t i = 0; i < contenders.size(); ++i) {
            Contender& contender = contenders[(static_cast<std::size_t>(run) + i) % 2];
            contender.milliseconds.push_back(time_once(contender));
        }
    }
    std::vector<double> ratios;
    for (int run = 0; run < kRuns; ++run) {
        ratios.push_back(contenders[0].milliseconds[run] / contenders[1].milliseconds[run]);
    }
    std::printf("median wall time over %d alternating runs, %s:\n", kRuns,
                threads == 1 ? "one thread each" : "the program's threads (as the window uses)");
    for (const Contender& contender : contenders) {
        std::printf("  %-18s %8.1f ms\n", contender.name, median(contender.milliseconds));
    }
    return median(ratios);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const unsigned scale_down = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
        const vireska::bench::ScratchDirectory scratch("vireska-windows-bench");
        const fs::path tree = scratch.path() / "DCS.openbeta";
        std::printf("building the reference tree at 1/%u scale in %s ...\n", scale_down,
                    vireska::path_text(tree).c_str());
        const vireska::bench::TreeStats stats =
            vireska::bench::build_reference_tree(tree, scale_down);
        std::printf("%llu files in %llu folders, %llu bytes\n",
                    static_cast<unsigned long long>(stats.files),
                    static_cast<unsigned long long>(stats.directories),
                    static_cast<unsigned long long>(stats.bytes));

        const std::vector<Contender> contenders = {
            {"windows backend", vireska::FsBackend::windows, {}},
            {"portable backend", vireska::FsBackend::portable, {}}};
        // One thread each shows what the listings alone save; the headline is what the
        // window gets, with the helper threads both backends use.
        const double single = compare(contenders, tree, stats.bytes, 1);
        std::printf("  ratio, one thread each: %.2f\n", single);
        const double ratio = compare(contenders, tree, stats.bytes, 0);
        std::printf("windows/portable ratio=%.2f\n", ratio);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "windows_measure_bench: %s\n", error.what());
        return 1;
    }
}
