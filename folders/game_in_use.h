#pragma once

// Whether the game is using a game folder, asked before a cleanup: a folder the game is writing
// into is not emptied under it. Decided by open files, never by process names alone, so a server
// running from another game folder does not hold this one.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vireska {

// A program holding the game folder open.
struct GameHolder {
    std::string name;  // as the system names the process: "DCS.exe" under Wine and Proton
    std::uint64_t process_id = 0;

    bool operator==(const GameHolder&) const = default;
};

struct GameUse {
    bool in_use = false;
    // Who holds it, by process id; may be empty while `in_use`, where the system tells only
    // that the game's log is held, not by whom.
    std::vector<GameHolder> holders;
};

// Whether a process other than this one holds the game folder's Logs/dcs.log open (on Linux
// also any file or folder below its five folders). A check that cannot be made (no /proc, the
// Restart Manager refusing) answers "not in use".
GameUse game_folder_use(const std::filesystem::path& game_folder);

}  // namespace vireska
