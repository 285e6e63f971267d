// Times get_folder_size on the reference tree against the programs a user would reach for to
// measure a folder: du -sb and, where installed, gdu. Prints the medians and, last, the median
// ratio of our multi-threaded walk to du -sb.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bench/reference_tree.h"
#include "bench/scratch_directory.h"
#include "bench/timing.h"
#include "folders/measure.h"

extern char** environ;

namespace fs = std::filesystem;
using vireska::bench::Clock;
using vireska::bench::median;
using vireska::bench::milliseconds_since;

namespace {

// Odd, so that the sorted times have a single middle value.
constexpr int kRuns = 9;

// Looks for an executable in the PATH entries from left to right and returns the first match, or
// nothing. It lets an optional contender be left out beforehand, where run_program would throw.
std::optional<fs::path> find_program(const std::string& name) {
    const char* const search = std::getenv("PATH");
    std::string directories = search != nullptr ? search : "/usr/bin:/bin";
    std::size_t begin = 0;
    // With "/usr/bin:/bin" (13 characters) the entries end at 8 and 13, and begin goes 0, 9, 14,
    // which ends the loop. The <= also admits an empty last entry, which gives the bare name,
    // relative to the current directory.
    while (begin <= directories.size()) {
        const std::size_t end = std::min(directories.find(':', begin), directories.size());
        const fs::path candidate = fs::path(directories.substr(begin, end - begin)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        begin = end + 1;
    }
    return std::nullopt;
}

// The time and the captured text of one finished program; output stays empty when nothing was
// captured.
struct ProgramRun {
    double milliseconds = 0;
    std::string output;
};

// Runs a program to its end, its standard output captured or discarded and its errors discarded,
// and times it from the spawn to the reaping. Throws when it cannot be run or fails.
ProgramRun run_program(const std::vector<std::string>& arguments, bool capture) {
    // argv points into the strings of `arguments`, which must therefore stay unchanged until the
    // spawn. The cast only satisfies the signature of posix_spawnp, which does not write to them.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int pipe_ends[2] = {-1, -1};
    if (capture) {
        if (::pipe(pipe_ends) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
        // Only the child's standard output may stay open in it, so the read below ends.
        ::fcntl(pipe_ends[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(pipe_ends[1], F_SETFD, FD_CLOEXEC);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (capture) {
        // The duplicate made in the child does not inherit close-on-exec, so it survives the exec
        // while both original pipe ends are closed there.
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    ProgramRun run;
    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    // posix_spawnp returns its error number instead of setting errno. It is kept and checked only
    // after the file actions and the pipe ends have been released, so the throw leaks neither.
    const int spawn_error =
        ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go first, or the read would never see the end of the output.
    // The pipe is emptied before waitpid because a child blocked on a full pipe would never exit.
    if (capture) {
        ::close(pipe_ends[1]);
        char buffer[4096];
        for (ssize_t got;
             spawn_error == 0 && (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
            run.output.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(pipe_ends[0]);
    }
    if (spawn_error != 0) {
        throw std::system_error(spawn_error, std::generic_category(), "cannot run " + arguments[0]);
    }
    int status = 0;
    // A signal can interrupt the wait; it is repeated so that the child is reaped and its real
    // status read.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.milliseconds = milliseconds_since(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(arguments[0] + " failed");
    }
    return run;
}

// Unlike the contenders of the deletion benchmark, time_once takes no path: measuring leaves the
// tree as it was, so all contenders share one tree and a single build is enough.
struct Contender {
    std::string name;
    std::function<double()> time_once;
    std::vector<double> milliseconds;
};

}  // namespace

// Builds one tree, checks our size against the builder's own count, then times the contenders in
// turn. A wrong size, a failing program or any other exception ends with exit code 1.
int main() {
    try {
        const vireska::bench::ScratchDirectory scratch("vireska-measure-bench");
        const fs::path tree = scratch.path() / "DCS.openbeta";
        std::printf("building the reference tree in %s ...\n", tree.c_str());
        const vireska::bench::TreeStats stats = vireska::bench::build_reference_tree(tree);

        const auto measure = [&](unsigned threads) {
            return vireska::get_folder_size(
                tree, vireska::WalkOptions{vireska::default_backend(), threads});
        };
        // Our figure must be exact before its speed means anything.
        for (const unsigned threads : {0u, 1u}) {
            // These are the two thread settings timed below: 0 leaves the choice to the walk, 1 is
            // the single-threaded case.
            if (const std::uint64_t bytes = measure(threads); bytes != stats.bytes) {
                std::fprintf(stderr,
                             "wrong size with threads=%u: %llu bytes, the tree holds %llu\n",
                             threads, static_cast<unsigned long long>(bytes),
                             static_cast<unsigned long long>(stats.bytes));
                return 1;
            }
        }
        // du prints the number first and the path after it, so strtoull below stops by itself at
        // the end of the digits.
        const std::string du_output = run_program({"du", "-sb", tree.string()}, true).output;
        std::printf(
            "%llu files in %llu folders: %llu bytes in the files, as get_folder_size "
            "finds; du -sb says %llu, as it adds the folders' own sizes\n",
            static_cast<unsigned long long>(stats.files),
            static_cast<unsigned long long>(stats.directories),
            static_cast<unsigned long long>(stats.bytes),
            std::strtoull(du_output.c_str(), nullptr, 10));

        // Ours is timed in-process, the others from spawn to exit: each is what a user waits for
        // when the measuring starts, process start-up included for the programs.
        const auto time_ours = [&](unsigned threads) {
            // The closure outlives this call, so the thread count is copied, while measure and
            // stats are locals of main declared before the contenders and may be held by
            // reference.
            return [&measure, &stats, threads] {
                const Clock::time_point start = Clock::now();
                const std::uint64_t bytes = measure(threads);
                const double elapsed = milliseconds_since(start);
                // Checked after the clock is read, so the comparison costs no measured time.
                if (bytes != stats.bytes) throw std::runtime_error("the size changed between runs");
                return elapsed;
            };
        };
        const auto time_program = [](std::vector<std::string> arguments) {
            return [arguments] { return run_program(arguments, false).milliseconds; };
        };
        // The positions matter: the pairs and the final ratio below address these entries by
        // index, 0 and 1 for ours, 2 for du and 3 for gdu when it is present. A new contender
        // belongs at the end.
        std::vector<Contender> contenders = {
            {"ours, threads chosen automatically", time_ours(0), {}},
            {"ours, one thread", time_ours(1), {}},
            {"du -sb", time_program({"du", "-sb", tree.string()}), {}},
        };
        const std::optional<fs::path> gdu = find_program("gdu");
        if (gdu) {
            contenders.push_back({"gdu -n -s -p --show-apparent-size",
                                  time_program({gdu->string(), "-n", "-s", "-p",
                                                "--show-apparent-size", tree.string()}),
                                  {}});
        } else {
            std::printf("gdu is not installed: compared with du -sb only\n");
        }

        // The returned times are dropped, so no contender's first run on a cold cache enters the
        // medians.
        for (Contender& contender : contenders) contender.time_once();  // warms the cache
        // Alternating, and starting each round with the next contender, spreads the machine's
        // other load evenly over all of them.
        for (int run = 0; run < kRuns; ++run) {
            // Round 0 goes 0, 1, 2 and round 1 goes 1, 2, 0. With three contenders, nine rounds
            // put each in every position three times. Each gets one time per round, so equal
            // indexes in their lists mean the same round.
            for (std::size_t i = 0; i < contenders.size(); ++i) {
                Contender& contender =
                    contenders[(static_cast<std::size_t>(run) + i) % contenders.size()];
                contender.milliseconds.push_back(contender.time_once());
            }
        }

        std::printf("median wall time over %d alternating runs (%u hardware threads):\n", kRuns,
                    std::thread::hardware_concurrency());
        for (const Contender& contender : contenders) {
            std::printf("  %-38s %8.1f ms\n", contender.name.c_str(),
                        median(contender.milliseconds));
        }
        // Dividing within a round cancels load that slowed both. Times of 10, 30, 12 against 20,
        // 60, 20 give ratios 0.5, 0.5, 0.6 and a median of 0.5, where dividing the medians would
        // give 12 / 20 = 0.6.
        const auto median_ratio = [&](std::size_t numerator, std::size_t denominator) {
            std::vector<double> ratios;
            for (int run = 0; run < kRuns; ++run) {
                ratios.push_back(contenders[numerator].milliseconds[run] /
                                 contenders[denominator].milliseconds[run]);
            }
            return median(ratios);
        };
        std::printf("median of the per-run ratios:\n");
        const std::pair<std::size_t, std::size_t> pairs[] = {
            {0, 2}, {1, 2}, {3, 2}, {0, 3}, {1, 3}};
        for (const auto& [numerator, denominator] : pairs) {
            // Without gdu there are three contenders, so the pairs that name index 3 are skipped
            // before anything is read out of range.
            if (std::max(numerator, denominator) >= contenders.size()) continue;
            std::printf("  %s / %s: %.2f\n", contenders[numerator].name.c_str(),
                        contenders[denominator].name.c_str(), median_ratio(numerator, denominator));
        }
        // Below 1 means that our walk with automatic threads was faster than du.
        std::printf("measure/du_sb ratio=%.2f\n", median_ratio(0, 2));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "measure_bench: %s\n", error.what());
        return 1;
    }
}
