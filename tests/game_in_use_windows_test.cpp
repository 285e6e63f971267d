// Whether the game is using a game folder, on Windows: the Restart Manager names who holds
// Logs\dcs.log, and where it cannot, a sharing probe of the log tells whether anyone does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "folders/game_in_use.h"
#include "folders/game_use/restart_manager_calls_windows.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using vireska::game_folder_use;
using vireska::GameHolder;
using vireska::GameUse;
using vireska::testing::TempDir;
using vireska::testing::write_file;

namespace {

// Checks the answers of game_folder_use in two ways. One test starts a second process that holds
// the log and asks before, during and after, so Windows itself supplies the answers. The
// table-driven test passes kReplay in place of the system calls, and those functions take their
// results from the case that the global replayed points to, which must be set before the call and
// stay alive until it returns. Both work on a GameFolder, a temporary folder with a 100-byte log
// in it.
struct GameFolder {
    // Members are initialised in the order declared: game is built from root and log from game, so
    // this order has to stay.
    TempDir root;
    fs::path game = root / "Saved Games" / "DCS";
    fs::path log = game / "Logs" / "dcs.log";

    GameFolder() { write_file(log, 100); }
};

// The stand-in for the game: beside this program in the build tree, in helpers\ in the test zip.
fs::path hold_open_program() {
    wchar_t own[MAX_PATH * 4];
    const DWORD length = ::GetModuleFileNameW(nullptr, own, MAX_PATH * 4);
    const fs::path here = fs::path(std::wstring(own, length)).parent_path();
    for (const fs::path& candidate :
         {here / "hold_open.exe", here / ".." / "helpers" / "hold_open.exe"}) {
        if (fs::exists(candidate)) return candidate;
    }
    // Neither place has it: the path returned does not exist, so the test stops at its
    // CreateProcessW assertion.
    return here / "hold_open.exe";
}

TEST(GameInUse, ALogHeldByAnotherProgram) {
    GameFolder folder;
    EXPECT_FALSE(game_folder_use(folder.game).in_use);

    const std::wstring command =
        L"\"" + hold_open_program().wstring() + L"\" \"" + folder.log.wstring() + L"\"";
    // TRUE makes both ends of each pipe inheritable. The two ends this process keeps are then
    // taken out of inheritance: if the child had its own copy of in_write, closing ours would not
    // end its input.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out_read = nullptr, out_write = nullptr, in_read = nullptr, in_write = nullptr;
    ASSERT_TRUE(::CreatePipe(&out_read, &out_write, &inherit, 0));
    ASSERT_TRUE(::CreatePipe(&in_read, &in_write, &inherit, 0));
    ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read;
    startup.hStdOutput = out_write;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line it is given, so it gets a modifiable copy.
    std::wstring line = command;
    ASSERT_TRUE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                 &startup, &process));
    ::CloseHandle(out_write);
    ::CloseHandle(in_read);
    char ready[8] = {};
    DWORD got = 0;
    // Blocks until the child reports that it has the log open. Our copy of out_write is already
    // closed, so a child that exits early makes the read fail instead of hanging the test.
    ASSERT_TRUE(::ReadFile(out_read, ready, 5, &got, nullptr));
    ASSERT_EQ(std::string(ready, got), "ready");

    EXPECT_TRUE(game_folder_use(folder.game).in_use);

    ::CloseHandle(in_write);  // its input ends, and it lets go
    ::WaitForSingleObject(process.hProcess, 10000);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    ::CloseHandle(out_read);
    EXPECT_FALSE(game_folder_use(folder.game).in_use);
}

TEST(GameInUse, NoLogNoUse) {
    TempDir root;
    EXPECT_FALSE(game_folder_use(root / "DCS").in_use);
}

// The Restart Manager as replayed.
struct Replayed {
    DWORD start = ERROR_SUCCESS;
    DWORD get_list = ERROR_SUCCESS;
    std::vector<RM_PROCESS_INFO> apps;
    bool grows_once = false;  // the list grows between the size asked and the second call
    DWORD probe_error = 0;    // 0: the probe opens the log
    int sessions_ended = 0;
};
// The functions in kReplay capture nothing and have no parameter for the case, so they reach it
// through this pointer.
Replayed* replayed = nullptr;

RM_PROCESS_INFO app(DWORD pid, const wchar_t* name) {
    RM_PROCESS_INFO info{};
    info.Process.dwProcessId = pid;
    // strAppName has one element more than CCH_RM_MAX_APP_NAME and info starts zeroed, so even a
    // name cut at the limit stays terminated.
    wcsncpy(info.strAppName, name, CCH_RM_MAX_APP_NAME);
    return info;
}

const vireska::detail::RestartManagerCalls kReplay{
    [](DWORD* session, DWORD, WCHAR*) -> DWORD {
        *session = 7;
        return replayed->start;
    },
    [](DWORD, UINT, LPCWSTR*, UINT, RM_UNIQUE_PROCESS*, UINT, LPCWSTR*) -> DWORD {
        return ERROR_SUCCESS;
    },
    [](DWORD, UINT* needed, UINT* count, RM_PROCESS_INFO* apps, LPDWORD) -> DWORD {
        if (replayed->get_list != ERROR_SUCCESS) return replayed->get_list;
        // Only a call that brings a buffer makes the list grow. With one app, a call without a
        // buffer reports 1 needed; a second with room for just that one finds two and gets
        // ERROR_MORE_DATA again; a third with room for two succeeds.
        if (replayed->grows_once && apps != nullptr) {
            replayed->grows_once = false;
            replayed->apps.push_back(app(99, L"DCS_server.exe"));
        }
        *needed = static_cast<UINT>(replayed->apps.size());
        // An empty list succeeds even with a count of 0, and nothing is written to apps.
        if (*count < replayed->apps.size()) return ERROR_MORE_DATA;
        for (std::size_t i = 0; i < replayed->apps.size(); ++i) apps[i] = replayed->apps[i];
        *count = static_cast<UINT>(replayed->apps.size());
        return ERROR_SUCCESS;
    },
    [](DWORD) -> DWORD {
        ++replayed->sessions_ended;
        return ERROR_SUCCESS;
    },
    [](LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) -> HANDLE {
        if (replayed->probe_error != 0) {
            ::SetLastError(replayed->probe_error);
            return INVALID_HANDLE_VALUE;
        }
        return ::CreateEventW(nullptr, FALSE, FALSE, nullptr);  // any handle to close
    },
    []() -> DWORD { return 1; },
};

TEST(GameInUse, AsTheRestartManagerAnswers) {
    struct Case {
        const char* name;
        Replayed rm;
        bool in_use;
        std::vector<GameHolder> expected;
    };
    // The values of rm follow the field order of Replayed: start, get_list, apps, grows_once,
    // probe_error. Those left out keep their defaults, so the tool's own case, where process 1
    // matches the id kReplay reports as its own, has a probe that opens the log.
    const Case cases[] = {
        {"NamesTheGame",
         {ERROR_SUCCESS, ERROR_SUCCESS, {app(42, L"DCS World")}},
         true,
         {{"DCS World", 42}}},
        {"NotTheToolItself", {ERROR_SUCCESS, ERROR_SUCCESS, {app(1, L"Vireska")}}, false, {}},
        {"AListThatGrowsIsAskedAgain",
         {ERROR_SUCCESS, ERROR_SUCCESS, {app(42, L"DCS.exe")}, true},
         true,
         {{"DCS.exe", 42}, {"DCS_server.exe", 99}}},
        {"FailingToStartThenTheProbeFindsItHeld",
         {ERROR_ACCESS_DENIED, ERROR_SUCCESS, {}, false, ERROR_SHARING_VIOLATION},
         true,
         {}},
        {"AnsweringNothingThenTheProbeFindsItHeld",
         {ERROR_SUCCESS, ERROR_SUCCESS, {}, false, ERROR_SHARING_VIOLATION},
         true,
         {}},
        {"FailingToListThenTheProbeFindsItFree",
         {ERROR_SUCCESS, ERROR_CALL_NOT_IMPLEMENTED, {}, false, 0},
         false,
         {}},
        {"AProbeThatCannotOpenForAnotherReasonIsNoUse",
         {ERROR_SUCCESS, ERROR_SUCCESS, {}, false, ERROR_ACCESS_DENIED},
         false,
         {}},
    };
    GameFolder folder;
    for (const Case& c : cases) {
        // The replay changes what it works on (the list, grows_once, the count of ended sessions),
        // so each case runs on a copy.
        Replayed rm = c.rm;
        replayed = &rm;
        const GameUse use = vireska::detail::game_folder_use(folder.game, kReplay);
        EXPECT_EQ(use.in_use, c.in_use) << c.name;
        EXPECT_EQ(use.holders, c.expected) << c.name;
        // A session that was started is ended exactly once, also when listing failed; one that
        // never started is not ended.
        EXPECT_EQ(rm.sessions_ended, rm.start == ERROR_SUCCESS ? 1 : 0) << c.name;
    }
    replayed = nullptr;
}

}  // namespace
