/*
 * Decides whether a game folder is in use by looking at one file, Logs/dcs.log below it. The
 * Restart Manager is asked first, because it can name the programs; when it yields none, an open
 * that shares nothing shows whether the file is held, though not by whom. The Restart Manager and
 * file-open calls go through the table passed down, and the overload without a table supplies the
 * system's own.
 */
#include <string>
#include <vector>

#include "folders/game_in_use.h"
#include "folders/game_use/restart_manager_calls_windows.h"

namespace fs = std::filesystem;

namespace vireska {
namespace detail {
namespace {

std::string utf8(const wchar_t* text) {
    // Passing -1 makes the length include the terminating null: "abc" gives 4, an empty text 1 and
    // a failure 0. So nothing is left to convert at 1 or below, and the null is popped off at the
    // end.
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return {};
    std::string out(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    out.pop_back();
    return out;
}

// The programs that the Restart Manager says use `file`; empty when it fails or knows none.
std::vector<GameHolder> restart_manager_holders(const fs::path& file,
                                                const RestartManagerCalls& calls) {
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (calls.start_session(&session, 0, key) != ERROR_SUCCESS) return {};
    std::vector<GameHolder> holders;
    const wchar_t* files[] = {file.c_str()};
    if (calls.register_resources(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
        std::vector<RM_PROCESS_INFO> found;
        UINT needed = 0;
        DWORD status = ERROR_MORE_DATA;
        // The list may grow between the two calls; ask again until it fits, a few times.
        for (int attempt = 0; attempt < 4 && status == ERROR_MORE_DATA; ++attempt) {
            // The first pass offers no room, so with three programs it gets ERROR_MORE_DATA and
            // needed = 3, and the second offers three entries.
            found.resize(needed);
            UINT count = static_cast<UINT>(found.size());
            DWORD reasons = 0;
            status = calls.get_list(session, &needed, &count,
                                    found.empty() ? nullptr : found.data(), &reasons);
            if (status == ERROR_SUCCESS) found.resize(count);
        }
        if (status == ERROR_SUCCESS) {
            const DWORD own = calls.own_pid();
            for (const RM_PROCESS_INFO& info : found) {
                if (info.Process.dwProcessId == own) continue;
                holders.push_back({utf8(info.strAppName), info.Process.dwProcessId});
            }
        }
    }
    // A failed registration or listing arrives here too, as the session is open from the moment
    // start_session succeeds.
    calls.end_session(session);
    return holders;
}

// Whether some program holds `file` open: opening it with no sharing fails while it does.
bool held_open(const fs::path& file, const RestartManagerCalls& calls) {
    const HANDLE handle = calls.create_file(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
        return false;
    }
    // A missing file also fails to open, but only a sharing violation points to a holder.
    return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

GameUse game_folder_use(const fs::path& game_folder, const RestartManagerCalls& calls) {
    const fs::path log = (game_folder / "Logs" / "dcs.log").make_preferred();
    GameUse use;
    use.holders = restart_manager_holders(log, calls);
    // The open is tried only when no program was named, so in_use can be true while holders is
    // empty.
    use.in_use = !use.holders.empty() || held_open(log, calls);
    return use;
}

const RestartManagerCalls& system_restart_manager_calls() {
    static const RestartManagerCalls calls{::RmStartSession, ::RmRegisterResources,
                                           ::RmGetList,      ::RmEndSession,
                                           ::CreateFileW,    ::GetCurrentProcessId};
    return calls;
}

}  // namespace detail

GameUse game_folder_use(const fs::path& game_folder) {
    return detail::game_folder_use(game_folder, detail::system_restart_manager_calls());
}

}  // namespace vireska
