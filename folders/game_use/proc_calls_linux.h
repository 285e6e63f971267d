#pragma once

// Internal to the folders library, Linux only: what the game-in-use check reads from /proc,
// gathered in one table. Processes end while they are looked at and /proc refuses other users'
// descriptors, and a test machine does neither on cue, so tests put a table of their own in
// place to replay such answers.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vireska {
struct GameUse;
}

namespace vireska::detail {

// Which file a name leads to: device and inode, the same in every mount namespace.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileIdentity&) const = default;
};

// One open descriptor: its number and what its link says, in the holder's own view of the file
// system (a sandbox's or a container's paths, which need not be ours).
struct OpenFile {
    int descriptor = -1;
    std::string target;
};

struct ProcCalls {
    // The ids of the processes /proc lists; nullopt when /proc cannot be read.
    std::optional<std::vector<long>> (*processes)();
    // The process's open descriptors; nullopt when it has ended or they may not be read.
    std::optional<std::vector<OpenFile>> (*open_files)(long pid);
    // The file one descriptor leads to (/proc/<pid>/fd/<n> followed); nullopt once closed.
    std::optional<FileIdentity> (*file_of)(long pid, int descriptor);
    // The file at an absolute path as the process sees it, through its own root and mounts.
    std::optional<FileIdentity> (*file_seen_by)(long pid, const std::string& path);
    // The process's name (/proc/<pid>/comm); nullopt once it has ended.
    std::optional<std::string> (*name)(long pid);
    // Its environment at start, one "NAME=value" each, and its working directory as it sees
    // it; nullopt once it has ended or where they may not be read.
    std::optional<std::vector<std::string>> (*environment)(long pid);
    std::optional<std::string> (*working_directory)(long pid);
    long (*own_pid)();
};

// The system's own /proc.
const ProcCalls& system_proc_calls();

// game_folder_use, reading /proc through `calls`.
GameUse game_folder_use(const std::filesystem::path& game_folder, const ProcCalls& calls);

}  // namespace vireska::detail
