// Emptying the five folders of the reference tree with the windows emptier, against
// std::filesystem::remove_all and against `cmd /c rd /s /q` of the same five folders, each on an
// identical copy. Built for Windows and run there or under Wine. Each run builds three fresh
// copies, then times the three deletions, starting each run with the next contender. Prints
// per-run times, the medians and the median of the per-run ratios; the last two lines are
// `empty/remove_all ratio=R` and `empty/rd ratio=R`.
//
// Usage: windows_empty_bench [scale_down] [runs]   (default: the full tree, 5 runs; at least 5)
// With scale_down N every folder holds N times fewer files, for systems where making files is
// slow (the test command runs it under Wine with 100).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/discarding_log.h"
#include "bench/fresh_copies.h"
#include "bench/reference_tree.h"
#include "bench/scratch_directory.h"
#include "bench/timing.h"
#include "folders/clear_folder.h"
#include "folders/folder_info.h"
#include "folders/path_text.h"

namespace fs = std::filesystem;
using vireska::FOLDER_NAMES;
using vireska::bench::Clock;
using vireska::bench::Contender;
using vireska::bench::DiscardingLog;
using vireska::bench::median;
using vireska::bench::median_ratio;
using vireska::bench::milliseconds_since;

namespace {

void expect_all_gone(const fs::path& copy) {
    for (std::string_view name : FOLDER_NAMES) {
        if (fs::exists(fs::symlink_status(copy / name))) {
            throw std::runtime_error(vireska::path_text(copy / name) + " is still there");
        }
    }
}

double time_ours(const fs::path& copy) {
    DiscardingLog log;
    const Clock::time_point start = Clock::now();
    for (std::string_view name : FOLDER_NAMES) {
        if (vireska::clear_folder_contents(copy / name, log, "en") !=
            vireska::ClearOutcome::emptied) {
            throw std::runtime_error("could not empty " + vireska::path_text(copy / name));
        }
    }
    const double elapsed = milliseconds_since(start);
    for (std::string_view name : FOLDER_NAMES) {
        if (!fs::is_empty(copy / name)) {
            throw std::runtime_error(vireska::path_text(copy / name) + " is not empty");
        }
    }
    return elapsed;
}

double time_remove_all(const fs::path& copy) {
    const Clock::time_point start = Clock::now();
    for (std::string_view name : FOLDER_NAMES) fs::remove_all(copy / name);
    const double elapsed = milliseconds_since(start);
    expect_all_gone(copy);
    return elapsed;
}

// One cmd for the five folders, timed from its start to its end, as a user would run it.
double time_rd(const fs::path& copy) {
    std::wstring command = L"cmd.exe /d /c rd /s /q";
    for (std::string_view name : FOLDER_NAMES) command += L" \"" + (copy / name).wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const Clock::time_point start = Clock::now();
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                          nullptr, nullptr, &startup, &process)) {
        throw std::runtime_error("cannot run cmd.exe");
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    const double elapsed = milliseconds_since(start);
    DWORD status = 1;
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    if (status != 0) throw std::runtime_error("rd /s /q failed");
    expect_all_gone(copy);
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const unsigned scale_down = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
        const int runs = argc > 2 ? std::max(5, std::atoi(argv[2])) : 5;
        const vireska::bench::ScratchDirectory scratch("vireska-windows-empty-bench");
        std::printf("emptying the reference tree at 1/%u scale, in %s\n", scale_down,
                    vireska::path_text(scratch.path()).c_str());
        std::fflush(stdout);

        std::vector<Contender> contenders = {
            {"windows emptier", time_ours, {}},
            {"std::filesystem::remove_all", time_remove_all, {}},
            {"cmd /c rd /s /q", time_rd, {}},
        };
        const auto print_run = [&](int run) {
            std::printf("run %d: ours %.1f ms, remove_all %.1f ms, rd %.1f ms\n", run + 1,
                        contenders[0].milliseconds.back(), contenders[1].milliseconds.back(),
                        contenders[2].milliseconds.back());
            std::fflush(stdout);
        };
        const vireska::bench::TreeStats stats = vireska::bench::time_on_fresh_copies(
            contenders, runs, scratch.path(),
            [&](const fs::path& root) {
                return vireska::bench::build_reference_tree(root, scale_down);
            },
            [] {}, print_run);

        std::printf("%llu files in %llu folders; median wall time over %d runs:\n",
                    static_cast<unsigned long long>(stats.files),
                    static_cast<unsigned long long>(stats.directories), runs);
        for (const Contender& contender : contenders) {
            std::printf("  %-28s %8.1f ms\n", contender.name.c_str(),
                        median(contender.milliseconds));
        }
        std::printf("empty/remove_all ratio=%.2f\n", median_ratio(contenders[0], contenders[1]));
        std::printf("empty/rd ratio=%.2f\n", median_ratio(contenders[0], contenders[2]));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "windows_empty_bench: %s\n", error.what());
        return 1;
    }
}
