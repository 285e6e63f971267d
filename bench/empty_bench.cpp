// Emptying the five folders of a generated tree, against `rm -rf` of the same five folders on an
// identical copy: ours with the threads the window uses, ours on one thread, and rm. Each run
// builds three fresh copies, then times the three deletions, each after a flush to disk,
// starting each run with the next contender. Prints per-run times and ratios, the medians, the
// peak memory of this process and, last, `empty/rm_rf ratio=R`, R being the median of the
// per-run ratios of ours, as the window runs it, to rm.
//
// Usage: empty_bench [reference|nested|flat] [runs]   (default: reference, 7 runs; at least 5)
//   reference  the reference tree, shaped like a well-used game folder (reference_tree.h)
//   nested     4,000 folders of 20 files two levels down, and a chain 60 folders deep
//   flat       300,000 files in one folder inside fxo
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/discarding_log.h"
#include "bench/fresh_copies.h"
#include "bench/reference_tree.h"
#include "bench/scratch_directory.h"
#include "bench/timing.h"
#include "folders/clear_folder.h"
#include "folders/folder_info.h"

extern char** environ;

namespace fs = std::filesystem;
using vireska::FOLDER_NAMES;
using vireska::bench::Clock;
using vireska::bench::Contender;
using vireska::bench::DiscardingLog;
using vireska::bench::median;
using vireska::bench::median_ratio;
using vireska::bench::milliseconds_since;

namespace {

double time_ours(const fs::path& copy, unsigned threads) {
    DiscardingLog log;
    vireska::ClearOptions options;
    options.threads = threads;
    const Clock::time_point start = Clock::now();
    for (std::string_view name : FOLDER_NAMES) {
        if (vireska::clear_folder_contents(copy / name, log, "en", options) !=
            vireska::ClearOutcome::emptied) {
            throw std::runtime_error("could not empty " + (copy / name).string());
        }
    }
    const double elapsed = milliseconds_since(start);
    for (std::string_view name : FOLDER_NAMES) {
        if (!fs::is_empty(copy / name))
            throw std::runtime_error((copy / name).string() + " is not empty");
    }
    return elapsed;
}

double time_rm(const fs::path& copy) {
    std::vector<std::string> arguments = {"rm", "-rf", "--"};
    for (std::string_view name : FOLDER_NAMES) arguments.push_back((copy / name).string());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    if (::posix_spawnp(&child, "rm", nullptr, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot run rm");
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const double elapsed = milliseconds_since(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("rm -rf failed");
    for (std::string_view name : FOLDER_NAMES) {
        if (fs::exists(fs::symlink_status(copy / name))) {
            throw std::runtime_error("rm left " + (copy / name).string());
        }
    }
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::string shape = "reference";
        int runs = 7;
        for (int i = 1; i < argc; ++i) {
            if (std::isdigit(static_cast<unsigned char>(argv[i][0]))) {
                runs = std::max(5, std::atoi(argv[i]));
            } else {
                shape = argv[i];
            }
        }
        std::function<vireska::bench::TreeStats(const fs::path&)> build;
        if (shape == "reference") {
            build = [](const fs::path& root) { return vireska::bench::build_reference_tree(root); };
        } else if (shape == "nested") {
            build = vireska::bench::build_nested_tree;
        } else if (shape == "flat") {
            build = vireska::bench::build_flat_tree;
        } else {
            std::fprintf(stderr, "usage: empty_bench [reference|nested|flat] [runs]\n");
            return 2;
        }

        const vireska::bench::ScratchDirectory scratch("vireska-empty-bench");
        std::vector<Contender> contenders = {
            {"ours, threads chosen automatically",
             [](const fs::path& c) { return time_ours(c, 0); },
             {}},
            {"ours, one thread", [](const fs::path& c) { return time_ours(c, 1); }, {}},
            {"rm -rf on an identical copy", time_rm, {}},
        };
        // Each deletion starts from clean metadata in the cache: the building, or the deletion
        // before it, is flushed first, so none pays for another's write-back.
        const auto print_run = [&](int run) {
            const double rm = contenders[2].milliseconds.back();
            std::printf(
                "run %d: ours %.1f ms, one thread %.1f ms, rm -rf %.1f ms; ratios %.3f, %.3f\n",
                run + 1, contenders[0].milliseconds.back(), contenders[1].milliseconds.back(), rm,
                contenders[0].milliseconds.back() / rm, contenders[1].milliseconds.back() / rm);
            std::fflush(stdout);
        };
        const vireska::bench::TreeStats stats = vireska::bench::time_on_fresh_copies(
            contenders, runs, scratch.path(), build, [] { ::sync(); }, print_run);

        std::printf("%s tree: %llu files, %llu folders, five folders per copy\n", shape.c_str(),
                    static_cast<unsigned long long>(stats.files),
                    static_cast<unsigned long long>(stats.directories));
        std::printf(
            "median wall time over %d runs (%u hardware threads), and median ratio to rm:\n", runs,
            std::thread::hardware_concurrency());
        for (std::size_t i = 0; i < contenders.size(); ++i) {
            std::printf("  %-36s %8.1f ms  %.3f\n", contenders[i].name.c_str(),
                        median(contenders[i].milliseconds),
                        median_ratio(contenders[i], contenders[2]));
        }
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        std::printf("peak memory of this process (ours, rm not included): %.1f MB\n",
                    static_cast<double>(usage.ru_maxrss) / 1024);
        std::printf("empty/rm_rf ratio=%.3f\n", median_ratio(contenders[0], contenders[2]));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "empty_bench: %s\n", error.what());
        return 1;
    }
}
