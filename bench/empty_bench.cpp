// Emptying the five folders of a generated tree on 1, 2, 4 and 8 threads and on every processor
// this process may run on, against `rm -rf` of the same five folders on an identical copy. Each
// run builds one fresh copy per contender, then times the deletions, each after a flush to
// disk, starting each run with the next contender. Prints per-run times, then one line per
// thread count with its median time and its median per-run ratios to one thread and to rm, the
// load of the machine, the peak memory of this process and, last, `empty/rm_rf ratio=R`, R
// being the median of the per-run ratios of ours, with the threads the window uses, to rm.
//
// Usage: empty_bench [reference|nested|flat|fxo] [runs]   (default: reference, 7 runs; at least 5)
//   reference  the reference tree, shaped like a well-used game folder (reference_tree.h)
//   nested     4,000 folders of 20 files two levels down, and a chain 60 folders deep
//   flat       300,000 files in one folder inside fxo
//   fxo        40,000 files lying directly in fxo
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
#include <fstream>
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
#include "folders/sys/usable_cpus.h"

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

// 1, 2, 4, 8, the processors this process may run on and every hardware thread, each once.
std::vector<unsigned> thread_counts() {
    std::vector<unsigned> counts = {
        1, 2, 4, 8, vireska::usable_cpus(), std::max(std::thread::hardware_concurrency(), 1u)};
    std::sort(counts.begin(), counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    return counts;
}

std::string load_average() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    if (!(file >> one >> five >> fifteen)) return "unknown";
    return one + " " + five + " " + fifteen;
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
        } else if (shape == "fxo") {
            build = vireska::bench::build_fxo_tree;
        } else {
            std::fprintf(stderr, "usage: empty_bench [reference|nested|flat|fxo] [runs]\n");
            return 2;
        }

        // The count the window would choose is timed as the window runs it, with 0 threads asked.
        const unsigned automatic = vireska::automatic_clear_threads();
        const std::vector<unsigned> counts = thread_counts();
        const vireska::bench::ScratchDirectory scratch("vireska-empty-bench");
        std::vector<Contender> contenders;
        std::size_t chosen = 0;
        for (const unsigned count : counts) {
            const bool is_automatic = count == automatic;
            if (is_automatic) chosen = contenders.size();
            const unsigned asked = is_automatic ? 0 : count;
            contenders.push_back({"ours, " + std::to_string(count) +
                                      (count == 1 ? " thread" : " threads") +
                                      (is_automatic ? " (automatic)" : ""),
                                  [asked](const fs::path& c) { return time_ours(c, asked); },
                                  {}});
        }
        if (std::find(counts.begin(), counts.end(), automatic) == counts.end()) {
            chosen = contenders.size();
            contenders.push_back({"ours, " + std::to_string(automatic) + " threads (automatic)",
                                  [](const fs::path& c) { return time_ours(c, 0); },
                                  {}});
        }
        const std::size_t one = 0;
        const std::size_t rm = contenders.size();
        contenders.push_back({"rm -rf on an identical copy", time_rm, {}});

        const std::string load_before = load_average();
        // Each deletion starts from clean metadata in the cache: the building, or the deletion
        // before it, is flushed first, so none pays for another's write-back.
        const auto print_run = [&](int run) {
            std::printf("run %d:", run + 1);
            for (const Contender& contender : contenders) {
                std::printf(" %.1f", contender.milliseconds.back());
            }
            std::printf(" ms\n");
            std::fflush(stdout);
        };
        const vireska::bench::TreeStats stats = vireska::bench::time_on_fresh_copies(
            contenders, runs, scratch.path(), build, [] { ::sync(); }, print_run);

        std::printf("%s tree: %llu files, %llu folders, five folders per copy\n", shape.c_str(),
                    static_cast<unsigned long long>(stats.files),
                    static_cast<unsigned long long>(stats.directories));
        std::printf(
            "median wall time over %d runs (%u processors usable of %u hardware threads), and "
            "median ratios to one thread and to rm:\n",
            runs, vireska::usable_cpus(), std::thread::hardware_concurrency());
        for (const Contender& contender : contenders) {
            std::printf("  %-36s %8.1f ms  %.3f  %.3f\n", contender.name.c_str(),
                        median(contender.milliseconds), median_ratio(contender, contenders[one]),
                        median_ratio(contender, contenders[rm]));
        }
        std::printf("load average (1, 5, 15 minutes) before: %s, after: %s\n", load_before.c_str(),
                    load_average().c_str());
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        std::printf("peak memory of this process (ours, rm not included): %.1f MB\n",
                    static_cast<double>(usage.ru_maxrss) / 1024);
        std::printf("empty/rm_rf ratio=%.3f\n", median_ratio(contenders[chosen], contenders[rm]));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "empty_bench: %s\n", error.what());
        return 1;
    }
}
