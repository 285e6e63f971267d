// Emptying the five folders of the reference tree, against `rm -rf` of the same five folders on
// an identical copy. Each run builds two fresh copies, then times both deletions, each after a
// flush to disk, alternating which goes first. Prints per-run times and ratios, the medians, and
// as its last line `empty/rm_rf ratio=R`, R being the median of the per-run ratios.
//
// Usage: empty_bench [runs]   (default 7, at least 5)
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/reference_tree.h"
#include "folders/clear_folder.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::array<const char*, 5> kFolders = {"Tracks", "Logs", "temp", "metashaders2", "fxo"};

class DiscardingLog : public vireska::LogWriter {
  public:
    void write(const std::string&) override {}
};

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "empty_bench: %s\n", what.c_str());
    std::exit(1);
}

double time_ours(const fs::path& copy) {
    DiscardingLog log;
    const auto start = Clock::now();
    for (const char* name : kFolders) {
        if (vireska::clear_folder_contents(copy / name, log, "en") !=
            vireska::ClearOutcome::emptied) {
            die("could not empty " + (copy / name).string());
        }
    }
    const double elapsed = ms_since(start);
    for (const char* name : kFolders) {
        if (!fs::is_empty(copy / name)) die((copy / name).string() + " is not empty");
    }
    return elapsed;
}

double time_rm(const fs::path& copy) {
    std::vector<std::string> arguments = {"rm", "-rf", "--"};
    for (const char* name : kFolders) arguments.push_back((copy / name).string());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    const auto start = Clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, "rm", nullptr, nullptr, argv.data(), environ) != 0)
        die("cannot run rm");
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        die("rm -rf failed");
    }
    const double elapsed = ms_since(start);
    for (const char* name : kFolders) {
        if (fs::exists(fs::symlink_status(copy / name))) die("rm left " + (copy / name).string());
    }
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 7;

    char pattern[] = "/tmp/vireska-empty-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) die("cannot make a temporary directory");
    const fs::path root = pattern;

    std::vector<double> ours_ms, rm_ms, ratios;
    vireska::bench::TreeStats stats;
    for (int run = 0; run < runs; ++run) {
        const fs::path ours_copy = root / ("ours-" + std::to_string(run));
        const fs::path rm_copy = root / ("rm-" + std::to_string(run));
        stats = vireska::bench::build_reference_tree(ours_copy);
        vireska::bench::build_reference_tree(rm_copy);

        // Each deletion starts from clean metadata in the cache: the building, or the other
        // deletion, is flushed first, so neither pays for the other's write-back.
        double ours = 0, rm = 0;
        if (run % 2 == 0) {
            sync();
            ours = time_ours(ours_copy);
            sync();
            rm = time_rm(rm_copy);
        } else {
            sync();
            rm = time_rm(rm_copy);
            sync();
            ours = time_ours(ours_copy);
        }
        ours_ms.push_back(ours);
        rm_ms.push_back(rm);
        ratios.push_back(ours / rm);
        std::printf("run %d (%s first): ours %.1f ms, rm -rf %.1f ms, ratio %.3f\n", run + 1,
                    run % 2 == 0 ? "ours" : "rm", ours, rm, ours / rm);
        std::fflush(stdout);

        // Only the five emptied folders and the two copies' own directories are left.
        for (const char* name : kFolders) fs::remove(ours_copy / name);
        fs::remove(ours_copy);
        fs::remove(rm_copy);
    }
    fs::remove(root);

    std::printf("tree: %llu files, %llu directories, five folders per copy\n",
                static_cast<unsigned long long>(stats.files),
                static_cast<unsigned long long>(stats.directories));
    std::printf("median ours %.1f ms, median rm -rf %.1f ms over %d runs\n", median(ours_ms),
                median(rm_ms), runs);
    std::printf("empty/rm_rf ratio=%.3f\n", median(ratios));
    return 0;
}
