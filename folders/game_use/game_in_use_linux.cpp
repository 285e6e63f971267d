#include <algorithm>
#include <string_view>
#include <system_error>

#include "folders/folder_info.h"
#include "folders/game_in_use.h"
#include "folders/game_use/proc_calls_linux.h"

namespace fs = std::filesystem;

namespace vireska {
namespace detail {
namespace {

// What a descriptor of the game's names, in the kernel's spelling: links resolved, as
// /proc/<pid>/fd writes them.
struct GameFiles {
    std::string log;                 // Logs/dcs.log; empty when there is none
    std::vector<std::string> below;  // each of the five folders, with a trailing '/'

    bool holds(std::string_view target) const {
        if (!log.empty() && target == log) return true;
        return std::any_of(below.begin(), below.end(), [target](const std::string& folder) {
            return target.substr(0, folder.size()) == folder;
        });
    }
};

GameFiles game_files(const fs::path& game_folder) {
    GameFiles files;
    std::error_code error;
    const fs::path log = fs::canonical(game_folder / "Logs" / "dcs.log", error);
    if (!error) files.log = log.native();
    for (const std::string_view name : FOLDER_NAMES) {
        const fs::path folder = fs::canonical(game_folder / name, error);
        if (!error) files.below.push_back(folder.native() + '/');
    }
    return files;
}

bool is_game_program(std::string_view name) {
    return name == "DCS.exe" || name == "DCS_server.exe";
}

// Under Wine the server holds every file that a Windows program has open, so the program to
// name is the game's own, of the same user.
std::vector<GameHolder> game_programs_of(unsigned user, const std::vector<long>& pids,
                                         const ProcCalls& calls) {
    std::vector<GameHolder> programs;
    for (const long pid : pids) {
        const std::optional<std::string> name = calls.name(pid);
        if (!name || !is_game_program(*name) || calls.owner(pid) != user) continue;
        programs.push_back({*name, static_cast<std::uint64_t>(pid)});
    }
    return programs;
}

}  // namespace

GameUse game_folder_use(const fs::path& game_folder, const ProcCalls& calls) {
    GameUse use;
    const GameFiles files = game_files(game_folder);
    if (files.log.empty() && files.below.empty()) return use;
    const std::optional<std::vector<long>> pids = calls.processes();
    if (!pids) return use;

    const long own = calls.own_pid();
    for (const long pid : *pids) {
        if (pid == own) continue;
        const std::optional<std::vector<std::string>> targets = calls.open_files(pid);
        if (!targets || std::none_of(targets->begin(), targets->end(),
                                     [&files](const std::string& t) { return files.holds(t); }))
            continue;
        // A process that ends before it is named no longer holds anything.
        const std::optional<std::string> name = calls.name(pid);
        if (!name) continue;
        std::vector<GameHolder> named;
        if (*name == "wineserver") {
            if (const std::optional<unsigned> user = calls.owner(pid))
                named = game_programs_of(*user, *pids, calls);
        }
        if (named.empty()) named.push_back({*name, static_cast<std::uint64_t>(pid)});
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
