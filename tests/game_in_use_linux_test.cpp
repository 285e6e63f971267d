// Whether the game is using a game folder, on Linux: other processes' open descriptors, read
// from /proc, with stand-ins for the game holding one file or folder each.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "folders/game_in_use.h"
#include "folders/game_use/proc_calls_linux.h"
#include "support/temp_dir.h"

extern char** environ;

namespace fs = std::filesystem;
using vireska::game_folder_use;
using vireska::GameHolder;
using vireska::GameUse;
using vireska::testing::TempDir;
using vireska::testing::write_file;

namespace {

// A stand-in for the game: the test helper, copied under `program`'s name, holding `held` open
// until this object goes.
class Holder {
  public:
    // Starts the copy with the held path as its argument and returns once it has written "ready",
    // so a scan made afterwards finds the file open. After any failure holding() is false, which
    // the tests check before they go on.
    Holder(const fs::path& programs, const std::string& program, const fs::path& held) {
        const fs::path copy = programs / program;
        // Two holders may share a program name and so one copy; copy_file would throw if the
        // target were already there.
        if (!fs::exists(copy)) fs::copy_file(VIRESKA_HOLD_OPEN, copy);
        int to_child[2];
        int from_child[2];
        // Close-on-exec keeps these ends out of every child but for the two made by dup2, which
        // clears the flag on its copies. Otherwise a later holder would inherit the write end of
        // an earlier one's stdin, and closing it in let_go would no longer give that child an end
        // of file.
        if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
        const std::string copy_text = copy.native();
        const std::string held_text = held.native();
        char* argv[] = {const_cast<char*>(copy_text.c_str()), const_cast<char*>(held_text.c_str()),
                        nullptr};
        const int spawned =
            ::posix_spawn(&pid_, copy_text.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(to_child[0]);
        ::close(from_child[1]);
        stdin_ = to_child[1];
        if (spawned != 0) {
            pid_ = 0;
        } else {
            char ready[6] = {};
            // The parent has closed its own copy of the write end, so a child that dies early
            // gives end of file here instead of a wait without end. Five bytes are read into six,
            // which leaves a terminating zero for the string.
            if (::read(from_child[0], ready, 5) != 5 || std::string(ready) != "ready") let_go();
        }
        ::close(from_child[0]);
    }
    ~Holder() { let_go(); }
    // A copy would close the same descriptor and wait for the same child a second time.
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    bool holding() const { return pid_ > 0; }
    std::uint64_t pid() const { return static_cast<std::uint64_t>(pid_); }

    // Ends the stand-in and waits for it.
    void let_go() {
        // Closing the pipe tells the child to end, so it has to come before the wait. Both fields
        // are then reset, which makes a second call, such as the destructor's after an explicit
        // one, do nothing.
        if (stdin_ >= 0) ::close(stdin_);
        stdin_ = -1;
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

  private:
    pid_t pid_ = 0;
    int stdin_ = -1;
};

// A home with the live game folder and the dedicated server's beside it, each with its five
// folders and a log.
struct TwoGameFolders {
    // Declared first because the paths below are built from it, and members are initialised in
    // order of declaration.
    TempDir root;
    fs::path game = root / "home/Saved Games/DCS";
    fs::path server = root / "home/Saved Games/DCS.dcs_serverrelease";
    fs::path programs = root / "programs";

    TwoGameFolders() {
        for (const fs::path& folder : {game, server}) {
            for (const char* name : {"Tracks", "Logs", "temp", "metashaders2", "fxo"})
                fs::create_directories(folder / name);
            write_file(folder / "Logs" / "dcs.log", 100);
        }
        write_file(game / "fxo" / "shader.fxo", 10);
        fs::create_directories(game / "temp" / "mission");
        fs::create_directories(programs);
    }
};

TEST(GameInUse, AFileOrFolderTheGameHoldsBelowTheShownFolder) {
    struct Case {
        const char* name;
        const char* program;
        // A function rather than a path, because each case gets a home of its own, made only
        // inside the loop.
        fs::path (*held)(const TwoGameFolders&);
        bool in_use;
    };
    const Case cases[] = {
        {"ItsLog", "DCS.exe", [](const TwoGameFolders& h) { return h.game / "Logs/dcs.log"; },
         true},
        {"AFileInFxo", "DCS.exe", [](const TwoGameFolders& h) { return h.game / "fxo/shader.fxo"; },
         true},
        {"AFolderInTemp", "DCS.exe",
         [](const TwoGameFolders& h) { return h.game / "temp/mission"; }, true},
        {"AnotherGameFoldersLog", "DCS_server.exe",
         [](const TwoGameFolders& h) { return h.server / "Logs/dcs.log"; }, false},
        // Beside the five folders, such as the game's Config: nothing a cleanup touches.
        {"TheGameFolderItself", "DCS.exe", [](const TwoGameFolders& h) { return h.game; }, false},
    };
    for (const Case& c : cases) {
        TwoGameFolders home;
        Holder holder(home.programs, c.program, c.held(home));
        ASSERT_TRUE(holder.holding()) << c.name;
        const GameUse use = game_folder_use(home.game);
        EXPECT_EQ(use.in_use, c.in_use) << c.name;
        if (c.in_use) {
            EXPECT_EQ(use.holders, (std::vector<GameHolder>{{c.program, holder.pid()}})) << c.name;
        } else {
            EXPECT_TRUE(use.holders.empty()) << c.name;
        }
    }
}

TEST(GameInUse, EveryHolderOnceAndNoneOnceTheyHaveGone) {
    TwoGameFolders home;
    Holder game(home.programs, "DCS.exe", home.game / "Logs/dcs.log");
    Holder server(home.programs, "DCS_server.exe", home.game / "Tracks");
    Holder cache(home.programs, "DCS.exe", home.game / "fxo/shader.fxo");
    ASSERT_TRUE(game.holding() && server.holding() && cache.holding());
    // A holder of its Tracks folder itself is no holder of what lies below it.
    std::vector<GameHolder> expected{{"DCS.exe", game.pid()}, {"DCS.exe", cache.pid()}};
    // The vectors are compared in order, and holders are expected by rising process id. Ids can
    // wrap round, so the order of starting is not enough.
    std::sort(expected.begin(), expected.end(),
              [](const GameHolder& a, const GameHolder& b) { return a.process_id < b.process_id; });
    EXPECT_EQ(game_folder_use(home.game).holders, expected);

    game.let_go();
    cache.let_go();
    // let_go has waited for both children, so neither can still turn up in this scan.
    const GameUse after = game_folder_use(home.game);
    EXPECT_FALSE(after.in_use);
    EXPECT_TRUE(after.holders.empty());
}

// The tool's own descriptors, such as its measuring walk's open directories, are not the game's.
TEST(GameInUse, NotByTheToolItself) {
    TwoGameFolders home;
    const int own = ::open((home.game / "Logs/dcs.log").c_str(), O_RDONLY | O_CLOEXEC);
    // Without this check a failed open would let the test pass with nothing held.
    ASSERT_GE(own, 0);
    const int own_folder =
        ::open((home.game / "temp/mission").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_FALSE(game_folder_use(home.game).in_use);
    ::close(own_folder);
    ::close(own);
}

TEST(GameInUse, AFolderReachedThroughALinkIsMatchedWhereItLies) {
    TwoGameFolders home;
    const fs::path link = home.root / "home/Saved Games/DCS.link";
    fs::create_directory_symlink(home.game, link);
    Holder holder(home.programs, "DCS.exe", home.game / "Logs/dcs.log");
    ASSERT_TRUE(holder.holding());
    // /proc names an open file by its resolved path, which does not begin with the link's path.
    // The match works only if the link is resolved first.
    EXPECT_TRUE(game_folder_use(link).in_use);
}

TEST(GameInUse, AMissingGameFolderIsNotInUse) {
    TempDir root;
    EXPECT_FALSE(game_folder_use(root / "nowhere").in_use);
}

// /proc as replayed: processes that end mid-scan, descriptors that may not be read, Wine's
// server holding the game's files, and no /proc at all.
struct Replayed {
    std::optional<std::vector<long>> pids;
    std::map<long, std::vector<std::string>> open_files;  // absent: ended or refused
    std::map<long, std::string> names;                    // absent: ended
    std::map<long, unsigned> owners;
};
// The lambdas in kReplay capture nothing and find their case through this pointer, so it must be
// set before each scan.
const Replayed* replayed = nullptr;

// The last call answers with the scanning process's own id, 1. That is why TheToolItself uses
// process 1 and the other cases keep clear of it.
const vireska::detail::ProcCalls kReplay{
    [] { return replayed->pids; },
    [](long pid) -> std::optional<std::vector<std::string>> {
        // An absent process gives nullopt, unlike one with an empty list: in the first Wine case
        // process 30 can be read but holds nothing, while 40 and 41 cannot be read.
        const auto found = replayed->open_files.find(pid);
        if (found == replayed->open_files.end()) return std::nullopt;
        return found->second;
    },
    [](long pid) -> std::optional<std::string> {
        const auto found = replayed->names.find(pid);
        if (found == replayed->names.end()) return std::nullopt;
        return found->second;
    },
    [](long pid) -> std::optional<unsigned> {
        const auto found = replayed->owners.find(pid);
        if (found == replayed->owners.end()) return std::nullopt;
        return found->second;
    },
    [] { return 1L; },
};

TEST(GameInUse, AsProcAnswers) {
    TwoGameFolders home;
    // The replayed paths are made canonical, as /proc would give them, in case the temporary
    // folder itself lies behind a link.
    const std::string log = fs::canonical(home.game / "Logs/dcs.log").native();
    const std::string fxo = fs::canonical(home.game / "fxo").native();
    // Built as text, because canonical throws for a path that does not exist and no Config folder
    // is made.
    const std::string config = fs::canonical(home.game).native() + "/Config/options.lua";
    struct Case {
        const char* name;
        Replayed proc;
        std::vector<GameHolder> expected;
    };
    // Each replay lists process ids, open files, names and owners, in that order. In
    // WinesServerNamesTheGameOfItsUser, wineserver 20 holds the log as user 1000, so DCS.exe 30 of
    // the same user is named in its place; DCS.exe 40 belongs to user 1001, and winedevice.exe 41
    // is not the game. In ANameThatOnlyStartsLikeAFolderIsNotBelowIt, a path ending in fxo2/a
    // begins with the text of fxo, but no slash follows it, so a plain prefix match would be
    // wrong.
    const Case cases[] = {
        {"NoProc", {std::nullopt, {}, {}, {}}, {}},
        {"TheToolItself", {std::vector<long>{1}, {{1, {log}}}, {{1, "vireska"}}, {}}, {}},
        {"EndedBeforeItsDescriptorsWereRead",
         {std::vector<long>{7, 8}, {{8, {"/dev/null"}}}, {{7, "DCS.exe"}, {8, "bash"}}, {}},
         {}},
        {"EndedBeforeItWasNamed", {std::vector<long>{7}, {{7, {log}}}, {}, {}}, {}},
        {"UnreadableEntriesAreSkipped",
         {std::vector<long>{5, 6, 9},
          {{9, {fxo + "/a.fxo"}}},
          {{5, "systemd"}, {6, "DCS.exe"}, {9, "DCS.exe"}},
          {}},
         {{"DCS.exe", 9}}},
        {"ANameThatOnlyStartsLikeAFolderIsNotBelowIt",
         {std::vector<long>{9},
          {{9, {fxo + "2/a", config, "socket:[1234]", "pipe:[5]"}}},
          {{9, "DCS.exe"}},
          {}},
         {}},
        {"WinesServerNamesTheGameOfItsUser",
         {std::vector<long>{20, 30, 40, 41},
          {{20, {log}}, {30, {}}},
          {{20, "wineserver"}, {30, "DCS.exe"}, {40, "DCS.exe"}, {41, "winedevice.exe"}},
          {{20, 1000}, {30, 1000}, {40, 1001}, {41, 1000}}},
         {{"DCS.exe", 30}}},
        {"WinesServerAndTheGameBothHoldingItNameTheGameOnce",
         {std::vector<long>{20, 30},
          {{20, {log}}, {30, {log}}},
          {{20, "wineserver"}, {30, "DCS_server.exe"}},
          {{20, 1000}, {30, 1000}}},
         {{"DCS_server.exe", 30}}},
        {"WinesServerWithoutTheGameIsNamedItself",
         {std::vector<long>{20, 30},
          {{20, {log}}},
          {{20, "wineserver"}, {30, "notepad.exe"}},
          {{20, 1000}, {30, 1000}}},
         {{"wineserver", 20}}},
    };
    for (const Case& c : cases) {
        replayed = &c.proc;
        const GameUse use = vireska::detail::game_folder_use(home.game, kReplay);
        EXPECT_EQ(use.holders, c.expected) << c.name;
        EXPECT_EQ(use.in_use, !c.expected.empty()) << c.name;
    }
    // cases ends with this test, so the pointer must not be left aimed at it.
    replayed = nullptr;
}

}  // namespace
