#pragma once

// Internal to the folders library, Linux only: what the game-in-use check reads from /proc,
// gathered in one table. Processes end while they are looked at and /proc refuses other users'
// descriptors, and a test machine does neither on cue, so tests put a table of their own in
// place to replay such answers.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vireska {
struct GameUse;
}

namespace vireska::detail {

struct ProcCalls {
    // The ids of the processes /proc lists; nullopt when /proc cannot be read.
    std::optional<std::vector<long>> (*processes)();
    // What each open descriptor of the process names, as the kernel writes the link; nullopt
    // when the process has ended or its descriptors may not be read.
    std::optional<std::vector<std::string>> (*open_files)(long pid);
    // The process's name (/proc/<pid>/comm) and the user owning it; nullopt once it has ended.
    std::optional<std::string> (*name)(long pid);
    std::optional<unsigned> (*owner)(long pid);
    long (*own_pid)();
};

// The system's own /proc.
const ProcCalls& system_proc_calls();

// game_folder_use, reading /proc through `calls`.
GameUse game_folder_use(const std::filesystem::path& game_folder, const ProcCalls& calls);

}  // namespace vireska::detail
