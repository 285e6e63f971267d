// How long the game-in-use check takes on a busy desktop: PROCESSES processes (1,000 unless
// given) holding DESCRIPTORS open files each (100 unless given), none of them the game's.
// With "lookalike" their files lie in a folder named like one of the five ("fxo" of another
// copy of the game's folder), so each is asked about by identity: the worst case.
//   game_in_use_bench [PROCESSES [DESCRIPTORS [RUNS [lookalike]]]]
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/scratch_directory.h"
#include "bench/timing.h"
#include "folders/game_in_use.h"

namespace fs = std::filesystem;
using namespace vireska::bench;

int main(int argc, char** argv) {
    const int processes = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int descriptors = argc > 2 ? std::atoi(argv[2]) : 100;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 21;
    const bool lookalike = argc > 4 && std::string(argv[4]) == "lookalike";

    ScratchDirectory scratch("game-in-use");
    const fs::path game = scratch.path() / "Saved Games" / "DCS";
    for (const char* name : {"Tracks", "Logs", "temp", "metashaders2", "fxo"})
        fs::create_directories(game / name);
    {
        std::FILE* log = std::fopen((game / "Logs" / "dcs.log").c_str(), "w");
        std::fclose(log);
    }
    const fs::path others =
        lookalike ? scratch.path() / "Backup" / "DCS" / "fxo" : scratch.path() / "other files";
    fs::create_directories(others);
    for (int i = 0; i < descriptors; ++i) {
        std::FILE* file = std::fopen((others / std::to_string(i)).c_str(), "w");
        if (file != nullptr) std::fclose(file);
    }

    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        const pid_t child = ::fork();
        if (child == 0) {
            for (int i = 0; i < descriptors; ++i)
                ::open((others / std::to_string(i)).c_str(), O_RDONLY);
            ::pause();
            ::_exit(0);
        }
        if (child < 0) {
            std::perror("fork");
            break;
        }
        children.push_back(child);
    }
    ::sleep(1);  // let every child open its files

    std::vector<double> times;
    bool in_use = false;
    for (int run = 0; run < runs; ++run) {
        const Clock::time_point start = Clock::now();
        in_use = vireska::game_folder_use(game).in_use || in_use;
        times.push_back(milliseconds_since(start));
    }
    for (const pid_t child : children) ::kill(child, SIGKILL);
    for (const pid_t child : children) ::waitpid(child, nullptr, 0);

    std::printf("game_in_use: %zu processes x %d descriptors%s, median of %d runs: %.1f ms%s\n",
                children.size(), descriptors, lookalike ? " (lookalike)" : "", runs, median(times),
                in_use ? " (WRONG: in use)" : "");
    return in_use ? 1 : 0;
}
