#pragma once

// Internal to the folders library, Windows only: the calls of the game-in-use check, gathered
// in one table. The Restart Manager fails or answers nothing on some systems (Wine's is
// partial), so tests put a table of their own in place to replay each answer.

#include <filesystem>

#include <windows.h>
// The Restart Manager's header needs <windows.h> first.
#include <restartmanager.h>

namespace vireska {
struct GameUse;
}

namespace vireska::detail {

struct RestartManagerCalls {
    decltype(&::RmStartSession) start_session;
    decltype(&::RmRegisterResources) register_resources;
    decltype(&::RmGetList) get_list;
    decltype(&::RmEndSession) end_session;
    decltype(&::CreateFileW) create_file;
    decltype(&::GetCurrentProcessId) own_pid;
};

// The system's own calls.
const RestartManagerCalls& system_restart_manager_calls();

// game_folder_use, asking through `calls`.
GameUse game_folder_use(const std::filesystem::path& game_folder, const RestartManagerCalls& calls);

}  // namespace vireska::detail
