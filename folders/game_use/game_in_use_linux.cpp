#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "folders/folder_info.h"
#include "folders/game_in_use.h"
#include "folders/game_use/proc_calls_linux.h"

namespace fs = std::filesystem;

namespace vireska {
namespace detail {
namespace {

std::optional<FileIdentity> identity_here(const fs::path& path) {
    std::error_code error;
    const fs::path found = fs::canonical(path, error);
    if (error) return std::nullopt;
    struct stat status {};
    if (::stat(found.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}

// What the game folder's files are, by identity, and where they lie in our own view.
// A holder in a sandbox, a container or behind a bind mount names them by other paths (Flatpak
// Steam's home is ~/.var/app/com.valvesoftware.Steam on our side), and a path of ours may name
// a different file there, so the paths only pick which descriptors to ask about: the identity
// of what a descriptor leads to decides.
struct GameFiles {
    struct Folder {
        std::string_view name;
        FileIdentity identity;
        std::string path;  // resolved, with a trailing '/'
    };
    std::optional<FileIdentity> log;  // Logs/dcs.log
    std::string log_path;
    std::vector<Folder> folders;

    bool empty() const { return !log && folders.empty(); }
};

GameFiles game_files(const fs::path& game_folder) {
    GameFiles files;
    std::error_code error;
    const fs::path log = fs::canonical(game_folder / "Logs" / "dcs.log", error);
    if (!error) {
        files.log = identity_here(log);
        files.log_path = log.native();
    }
    for (const std::string_view name : FOLDER_NAMES) {
        const fs::path folder = fs::canonical(game_folder / name, error);
        if (error) continue;
        if (const std::optional<FileIdentity> identity = identity_here(folder))
            files.folders.push_back({name, *identity, folder.native() + '/'});
    }
    return files;
}

// A folder that a descriptor's file may lie below, as the holder names it.
struct Candidate {
    std::string seen_as;
    const GameFiles::Folder* folder;
};

// Which descriptors are worth a look, from their link's text alone: the log's name, a folder
// of the five's name on the way, or our own path to one of them. Most of a desktop's
// descriptors (sockets, pipes, libraries, other programs' files) cost no system call.
struct Sifted {
    bool may_be_log = false;
    std::vector<Candidate> below;
};

Sifted sift(std::string_view target, const GameFiles& files) {
    Sifted sifted;
    if (target.empty() || target.front() != '/') return sifted;  // socket:[…], pipe:[…], anon_inode
    // A deleted file or folder is still held, where it lay.
    constexpr std::string_view kDeleted = " (deleted)";
    if (target.size() > kDeleted.size() &&
        target.substr(target.size() - kDeleted.size()) == kDeleted)
        target.remove_suffix(kDeleted.size());

    const std::size_t last_slash = target.rfind('/');
    sifted.may_be_log = target.substr(last_slash + 1) == "dcs.log" ||
                        (!files.log_path.empty() && target == files.log_path);
    for (const GameFiles::Folder& folder : files.folders) {
        if (target.size() > folder.path.size() &&
            target.substr(0, folder.path.size()) == folder.path)
            sifted.below.push_back(
                {std::string(target.substr(0, folder.path.size() - 1)), &folder});
    }
    // Each component but the last, the file's own name: only what lies below a folder counts.
    for (std::size_t start = 1; start <= last_slash;) {
        const std::size_t end = target.find('/', start);
        const std::string_view component = target.substr(start, end - start);
        for (const GameFiles::Folder& folder : files.folders) {
            const std::string_view seen_as = target.substr(0, end);
            if (component != folder.name) continue;
            // Our own path to the folder, found above already.
            if (seen_as.size() + 1 == folder.path.size() && folder.path.rfind(seen_as, 0) == 0)
                continue;
            sifted.below.push_back({std::string(seen_as), &folder});
        }
        start = end + 1;
    }
    return sifted;
}

// Folders as one process sees them, each looked up once however many of its descriptors lie
// below: a game holds thousands of files in one fxo.
class HolderFolders {
  public:
    HolderFolders(long pid, const ProcCalls& calls) : pid_(pid), calls_(calls) {}

    std::optional<FileIdentity> identity(const std::string& seen_as) {
        const auto [at, added] = seen_.try_emplace(seen_as);
        if (added) at->second = calls_.file_seen_by(pid_, seen_as);
        return at->second;
    }

  private:
    long pid_;
    const ProcCalls& calls_;
    std::unordered_map<std::string, std::optional<FileIdentity>> seen_;
};

bool holds_game_file(long pid, const OpenFile& file, const GameFiles& files,
                     HolderFolders& folders_seen, const ProcCalls& calls) {
    const Sifted sifted = sift(file.target, files);
    // Below a folder of the five, by the identity of that folder where the holder sees it.
    for (const Candidate& candidate : sifted.below) {
        if (folders_seen.identity(candidate.seen_as) == candidate.folder->identity) return true;
    }
    if (!sifted.may_be_log || !files.log) return false;
    // The file itself, which may lie anywhere the holder's mounts put it; once closed, it is
    // not held any more.
    return calls.file_of(pid, file.descriptor) == files.log;
}

bool is_game_program(std::string_view name) {
    return name == "DCS.exe" || name == "DCS_server.exe";
}

// Wine's server under every name it is packaged with: wineserver, Debian's and Ubuntu's
// wineserver64 and wineserver32, and so on.
bool is_wine_server(std::string_view name) {
    return name.substr(0, 10) == "wineserver";
}

// The Wine prefix a process runs in, by identity: its WINEPREFIX; else the prefix that its open
// files or its working directory lie in (a path through "drive_c"); else Wine's default,
// ~/.wine. Each looked up as the process sees it.
std::optional<FileIdentity> prefix_of(long pid, const std::vector<OpenFile>& files,
                                      const ProcCalls& calls) {
    const std::optional<std::vector<std::string>> environment = calls.environment(pid);
    std::string home;
    if (environment) {
        for (const std::string& variable : *environment) {
            if (variable.rfind("WINEPREFIX=", 0) == 0 && variable.size() > 11)
                return calls.file_seen_by(pid, variable.substr(11));
            if (variable.rfind("HOME=", 0) == 0) home = variable.substr(5);
        }
    }
    std::vector<std::string> paths;
    if (const std::optional<std::string> directory = calls.working_directory(pid))
        paths.push_back(*directory);
    for (const OpenFile& file : files) paths.push_back(file.target);
    for (const std::string& path : paths) {
        const std::size_t drive = (path + '/').find("/drive_c/");
        if (!path.empty() && path.front() == '/' && drive != std::string::npos && drive > 0)
            return calls.file_seen_by(pid, path.substr(0, drive));
    }
    if (!home.empty()) return calls.file_seen_by(pid, home + "/.wine");
    return std::nullopt;
}

// Under Wine the server holds every file that a Windows program of its prefix has open, so the
// program to name is the game's own of that prefix: a server of another game folder's prefix
// (a dedicated server beside the client) is not the one playing here.
std::vector<GameHolder> game_programs_of(long server, const std::vector<OpenFile>& server_files,
                                         const std::vector<long>& pids, const ProcCalls& calls) {
    std::vector<GameHolder> programs;
    const std::optional<FileIdentity> prefix = prefix_of(server, server_files, calls);
    if (!prefix) return programs;
    for (const long pid : pids) {
        const std::optional<std::string> name = calls.name(pid);
        if (!name || !is_game_program(*name)) continue;
        const std::vector<OpenFile> files = calls.open_files(pid).value_or(std::vector<OpenFile>{});
        if (prefix_of(pid, files, calls) == prefix)
            programs.push_back({*name, static_cast<std::uint64_t>(pid)});
    }
    return programs;
}

}  // namespace

GameUse game_folder_use(const fs::path& game_folder, const ProcCalls& calls) {
    GameUse use;
    const GameFiles files = game_files(game_folder);
    if (files.empty()) return use;
    const std::optional<std::vector<long>> pids = calls.processes();
    if (!pids) return use;

    const long own = calls.own_pid();
    struct Server {
        long pid;
        std::string name;
        std::vector<OpenFile> files;
    };
    std::vector<Server> servers;
    for (const long pid : *pids) {
        if (pid == own) continue;
        std::optional<std::vector<OpenFile>> open = calls.open_files(pid);
        if (!open) continue;
        HolderFolders folders_seen(pid, calls);
        if (std::none_of(open->begin(), open->end(), [&](const OpenFile& file) {
                return holds_game_file(pid, file, files, folders_seen, calls);
            }))
            continue;
        // A process that ends before it is named no longer holds anything.
        const std::optional<std::string> name = calls.name(pid);
        if (!name) continue;
        if (is_wine_server(*name)) {
            servers.push_back({pid, *name, std::move(*open)});
        } else {
            use.holders.push_back({*name, static_cast<std::uint64_t>(pid)});
        }
    }
    // A server holds what the programs of its prefix hold. Where one of them holds the folder
    // itself, it is named already: a dedicated server in the same prefix, running from another
    // game folder, is not added. Otherwise the game programs of the prefix are named, else the
    // server itself.
    for (const Server& server : servers) {
        std::vector<GameHolder> named = game_programs_of(server.pid, server.files, *pids, calls);
        const bool explained = std::any_of(named.begin(), named.end(), [&](const GameHolder& h) {
            return std::find(use.holders.begin(), use.holders.end(), h) != use.holders.end();
        });
        if (explained) continue;
        if (named.empty()) named.push_back({server.name, static_cast<std::uint64_t>(server.pid)});
        for (GameHolder& holder : named) {
            if (std::find(use.holders.begin(), use.holders.end(), holder) == use.holders.end())
                use.holders.push_back(std::move(holder));
        }
    }
    std::sort(use.holders.begin(), use.holders.end(),
              [](const GameHolder& a, const GameHolder& b) { return a.process_id < b.process_id; });
    use.in_use = !use.holders.empty();
    return use;
}

}  // namespace detail

GameUse game_folder_use(const fs::path& game_folder) {
    return detail::game_folder_use(game_folder, detail::system_proc_calls());
}

}  // namespace vireska
