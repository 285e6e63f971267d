#include "folders/game_use/proc_calls_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

std::string proc_path(long pid, const char* below) {
    return "/proc/" + std::to_string(pid) + below;
}

// Reads each descriptor's link as text; the links are never followed into the file system.
std::optional<std::vector<OpenFile>> open_files(long pid) {
    const Dir fds = open_proc_dir(proc_path(pid, "/fd"));
    if (!fds) return std::nullopt;
    std::vector<OpenFile> files;
    char target[4096];
    while (const dirent* entry = ::readdir(fds.get())) {
        if (entry->d_name[0] == '.') continue;
        const ssize_t length =
            ::readlinkat(::dirfd(fds.get()), entry->d_name, target, sizeof target);
        // Closed meanwhile, or a name longer than a path may be: neither is a file of the game's.
        if (length <= 0 || static_cast<std::size_t>(length) == sizeof target) continue;
        files.push_back(
            {std::atoi(entry->d_name), std::string(target, static_cast<std::size_t>(length))});
    }
    return files;
}

std::optional<FileIdentity> identity_at(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}

// The kernel's magic link leads to the open file itself, wherever it lies and even once it has
// been deleted: no name of ours is looked up.
std::optional<FileIdentity> file_of(long pid, int descriptor) {
    return identity_at(proc_path(pid, "/fd/") + std::to_string(descriptor));
}

// /proc/<pid>/root is the process's own root, and what lies below it is walked through the
// process's own mounts: a sandbox's bind mounts, a container's root.
std::optional<FileIdentity> file_seen_by(long pid, const std::string& path) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    return identity_at(proc_path(pid, "/root") + path);
}

std::optional<std::string> read_small_file(const std::string& path, std::size_t most) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[4096];
    ssize_t length = 0;
    while (text.size() < most && (length = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(length));
    ::close(fd);
    if (length < 0) return std::nullopt;
    return text;
}

std::optional<std::vector<std::string>> environment(long pid) {
    // The kernel caps what a process starts with; a megabyte is far beyond any real launcher's.
    const std::optional<std::string> text = read_small_file(proc_path(pid, "/environ"), 1 << 20);
    if (!text) return std::nullopt;
    std::vector<std::string> variables;
    for (std::size_t at = 0; at < text->size();) {
        const std::size_t end = std::min(text->find('\0', at), text->size());
        if (end > at) variables.push_back(text->substr(at, end - at));
        at = end + 1;
    }
    return variables;
}

std::optional<std::string> working_directory(long pid) {
    char target[4096];
    const ssize_t length = ::readlink(proc_path(pid, "/cwd").c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof target) return std::nullopt;
    return std::string(target, static_cast<std::size_t>(length));
}

std::optional<std::string> name(long pid) {
    const int fd = ::open(proc_path(pid, "/comm").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char text[64];
    const ssize_t length = ::read(fd, text, sizeof text);
    ::close(fd);
    if (length <= 0) return std::nullopt;
    std::string comm(text, static_cast<std::size_t>(length));
    if (comm.back() == '\n') comm.pop_back();
    return comm;
}

long own_pid() {
    return ::getpid();
}

}  // namespace

const ProcCalls& system_proc_calls() {
    static const ProcCalls calls{processes, open_files,  file_of,           file_seen_by,
                                 name,      environment, working_directory, own_pid};
    return calls;
}

}  // namespace vireska::detail
