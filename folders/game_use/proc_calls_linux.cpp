/*
 * Answers questions about running processes from the text and metadata below /proc, and offers the
 * functions as one table of pointers. A process can end between two calls, so a failed open, read
 * or stat becomes nullopt for that question instead of an error. The functions share no state; the
 * process id is what links one answer to the next.
 */
#include "folders/game_use/proc_calls_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace vireska::detail {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

// Opens a directory below /proc without following a link on the way.
Dir open_proc_dir(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* dir = ::fdopendir(fd);
    // On success the stream owns the descriptor and closedir releases it; on failure it is still
    // ours to close.
    if (dir == nullptr) ::close(fd);
    return Dir(dir);
}

std::optional<long> process_id(const char* name) {
    // Demanding a leading digit keeps out "self" and also the blanks and signs strtol would
    // accept; the check on the end then rejects names like "12ab".
    if (*name < '1' || *name > '9') return std::nullopt;
    char* end = nullptr;
    const long pid = std::strtol(name, &end, 10);
    if (*end != '\0') return std::nullopt;
    return pid;
}

std::optional<std::vector<long>> processes() {
    const Dir proc = open_proc_dir("/proc");
    if (!proc) return std::nullopt;
    std::vector<long> pids;
    while (const dirent* entry = ::readdir(proc.get())) {
        if (const std::optional<long> pid = process_id(entry->d_name)) pids.push_back(*pid);
    }
    return pids;
}

// Reads each descriptor's link as text; the links are never followed into the file system.
std::optional<std::vector<std::string>> open_files(long pid) {
    const Dir fds = open_proc_dir("/proc/" + std::to_string(pid) + "/fd");
    if (!fds) return std::nullopt;
    std::vector<std::string> targets;
    char target[4096];
    while (const dirent* entry = ::readdir(fds.get())) {
        if (entry->d_name[0] == '.') continue;
        const ssize_t length =
            ::readlinkat(::dirfd(fds.get()), entry->d_name, target, sizeof target);
        // Closed meanwhile, or a name longer than a path may be: neither is a file of the game's.
        if (length <= 0 || static_cast<std::size_t>(length) == sizeof target) continue;
        // readlinkat writes no terminating null, so the length it returned has to bound the text.
        targets.emplace_back(target, static_cast<std::size_t>(length));
    }
    return targets;
}

std::optional<std::string> name(long pid) {
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char text[64];
    const ssize_t length = ::read(fd, text, sizeof text);
    ::close(fd);
    if (length <= 0) return std::nullopt;
    std::string comm(text, static_cast<std::size_t>(length));
    // The kernel ends the name with a newline: "game\n" is read as 5 bytes and returned as "game".
    if (comm.back() == '\n') comm.pop_back();
    return comm;
}

std::optional<unsigned> owner(long pid) {
    struct stat status {};
    // The user owning the /proc/<pid> directory is taken as the owner of the process.
    if (::stat(("/proc/" + std::to_string(pid)).c_str(), &status) != 0) return std::nullopt;
    return status.st_uid;
}

long own_pid() {
    return ::getpid();
}

}  // namespace

const ProcCalls& system_proc_calls() {
    // The order must match the fields of ProcCalls.
    static const ProcCalls calls{processes, open_files, name, owner, own_pid};
    return calls;
}

}  // namespace vireska::detail
