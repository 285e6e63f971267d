// Whether the game is using a game folder, on Linux: other processes' open descriptors, read
// from /proc, with stand-ins for the game holding one file or folder each.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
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
    // `in_namespace`, where given, is the command that runs the stand-in in a mount namespace of
    // its own, with the shell commands `mounts` done there first; the stand-in is then exec'd,
    // so it keeps the process id.
    Holder(const fs::path& programs, const std::string& program, const fs::path& held,
           const std::vector<std::string>& in_namespace = {}, const std::string& mounts = {}) {
        const fs::path copy = programs / program;
        if (!fs::exists(copy)) fs::copy_file(VIRESKA_HOLD_OPEN, copy);
        int to_child[2];
        int from_child[2];
        if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
        std::vector<std::string> words = in_namespace;
        if (!words.empty()) {
            words.insert(words.end(), {"sh", "-c", mounts + " && exec \"$0\" \"$1\""});
        }
        words.push_back(copy.native());
        words.push_back(held.native());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const int spawned = ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(to_child[0]);
        ::close(from_child[1]);
        stdin_ = to_child[1];
        if (spawned != 0) {
            pid_ = 0;
        } else {
            char ready[6] = {};
            if (::read(from_child[0], ready, 5) != 5 || std::string(ready) != "ready") let_go();
        }
        ::close(from_child[0]);
    }
    ~Holder() { let_go(); }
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

// Shell words for a path.
std::string quoted(const fs::path& path) {
    std::string text = "'";
    for (const char c : path.native()) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

// How this machine lets a test run a process in a mount namespace of its own: a user namespace
// (which any user may make where the kernel allows it), or as root; empty where neither works.
std::vector<std::string> mount_namespace_command(const fs::path& probe) {
    const std::vector<std::vector<std::string>> ways{{"unshare", "-Urm"}, {"unshare", "-m"}};
    for (const std::vector<std::string>& way : ways) {
        std::vector<std::string> words = way;
        words.insert(
            words.end(),
            {"sh", "-c", "mount --bind " + quoted(probe) + " " + quoted(probe) + " 2>/dev/null"});
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) continue;
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            return way;
    }
    return {};
}

void make_game_folder(const fs::path& folder) {
    for (const char* name : {"Tracks", "Logs", "temp", "metashaders2", "fxo"})
        fs::create_directories(folder / name);
    write_file(folder / "Logs" / "dcs.log", 100);
    write_file(folder / "fxo" / "a" / "b" / "c" / "d" / "shader.fxo", 10);
}

// The game running where it sees its folder at other paths than ours: through a bind mount, and
// in a Flatpak-like sandbox whose home is ~/.var/app/<id> on our side. A native Steam folder at
// the very path the sandbox sees is another folder.
struct Sandboxes {
    TempDir root;
    fs::path home = root / "home";
    fs::path programs = root / "programs";
    fs::path game = home / "Saved Games/DCS";
    fs::path elsewhere = root / "mnt/DCS";
    fs::path app_home = home / ".var/app/com.valvesoftware.Steam";
    fs::path in_prefix =
        ".local/share/Steam/steamapps/compatdata/223750/pfx/drive_c/users/"
        "steamuser/Saved Games/DCS";
    fs::path native = home / in_prefix;         // on our side: the native Steam's
    fs::path sandboxed = app_home / in_prefix;  // on our side: Flatpak Steam's

    Sandboxes() {
        for (const fs::path& folder : {game, native, sandboxed}) make_game_folder(folder);
        fs::create_directories(elsewhere);
        fs::create_directories(programs);
    }
};

TEST(GameInUse, SeenThroughOtherMountsByIdentity) {
    Sandboxes layout;
    const std::vector<std::string> in_namespace = mount_namespace_command(layout.elsewhere);
    if (in_namespace.empty())
        GTEST_SKIP() << "no mount namespace can be made here (needs root or user namespaces)";
    const std::string bind_game =
        "mount --bind " + quoted(layout.game) + " " + quoted(layout.elsewhere);
    const std::string flatpak_home =
        "mount --bind " + quoted(layout.app_home) + " " + quoted(layout.home);
    struct Case {
        const char* name;
        const std::string& mounts;
        fs::path held;         // as the holder sees it
        fs::path game_folder;  // the one asked about, on our side
        bool in_use;
    };
    const Case cases[] = {
        {"LogThroughABindMount", bind_game, layout.elsewhere / "Logs/dcs.log", layout.game, true},
        {"DeepInFxoThroughABindMount", bind_game, layout.elsewhere / "fxo/a/b/c/d/shader.fxo",
         layout.game, true},
        {"LogInAFlatpakSandbox", flatpak_home, layout.native / "Logs/dcs.log", layout.sandboxed,
         true},
        {"DeepInFxoInAFlatpakSandbox", flatpak_home, layout.native / "fxo/a/b/c/d/shader.fxo",
         layout.sandboxed, true},
        // The sandbox names the native folder's path, but holds its own files.
        {"NativeFolderAtTheSandboxsPath", flatpak_home, layout.native / "Logs/dcs.log",
         layout.native, false},
        {"NativeFolderAtTheSandboxsPathDeepInFxo", flatpak_home,
         layout.native / "fxo/a/b/c/d/shader.fxo", layout.native, false},
    };
    for (const Case& c : cases) {
        Holder holder(layout.programs, "DCS.exe", c.held, in_namespace, c.mounts);
        ASSERT_TRUE(holder.holding()) << c.name;
        const GameUse use = game_folder_use(c.game_folder);
        EXPECT_EQ(use.in_use, c.in_use) << c.name;
        if (c.in_use) {
            EXPECT_EQ(use.holders, (std::vector<GameHolder>{{"DCS.exe", holder.pid()}})) << c.name;
        } else {
            EXPECT_TRUE(use.holders.empty()) << c.name;
        }
    }
}

// /proc as replayed: processes that end mid-scan, descriptors that may not be read or close
// before their file is asked about, Wine's server holding the game's files, and no /proc at
// all. Each descriptor's file is the one at `leads_to` on our side; a process's own paths are
// looked up below `root`, ours unless given.
struct ReplayedFile {
    std::string target;
    fs::path leads_to;  // empty: closed since its link was read
};
struct Replayed {
    std::optional<std::vector<long>> pids;
    std::map<long, std::vector<ReplayedFile>> open_files{};   // absent: ended or refused
    std::map<long, std::string> names{};                      // absent: ended
    std::map<long, std::vector<std::string>> environments{};  // absent: refused
    std::map<long, std::string> working_directories{};
    std::map<long, fs::path> roots{};
};
// The lambdas in kReplay capture nothing and find their case through this pointer, so it must be
// set before each scan.
const Replayed* replayed = nullptr;

std::optional<vireska::detail::FileIdentity> replayed_identity(const fs::path& path) {
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0) return std::nullopt;
    return vireska::detail::FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                                         static_cast<std::uint64_t>(status.st_ino)};
}

template <typename Map>
auto replayed_at(const Map& map, long pid) -> std::optional<typename Map::mapped_type> {
    const auto found = map.find(pid);
    if (found == map.end()) return std::nullopt;
    return found->second;
}

const vireska::detail::ProcCalls kReplay{
    [] { return replayed->pids; },
    [](long pid) -> std::optional<std::vector<vireska::detail::OpenFile>> {
        const auto files = replayed_at(replayed->open_files, pid);
        if (!files) return std::nullopt;
        std::vector<vireska::detail::OpenFile> open;
        for (std::size_t i = 0; i < files->size(); ++i)
            open.push_back({static_cast<int>(i), (*files)[i].target});
        return open;
    },
    [](long pid, int descriptor) {
        return replayed_identity(
            replayed->open_files.at(pid).at(static_cast<std::size_t>(descriptor)).leads_to);
    },
    [](long pid, const std::string& path) {
        const fs::path root = replayed_at(replayed->roots, pid).value_or("/");
        return replayed_identity(root / fs::path(path).relative_path());
    },
    [](long pid) { return replayed_at(replayed->names, pid); },
    [](long pid) { return replayed_at(replayed->environments, pid); },
    [](long pid) { return replayed_at(replayed->working_directories, pid); },
    [] { return 1L; },
};

TEST(GameInUse, AsProcAnswers) {
    TwoGameFolders home;
    const fs::path log = fs::canonical(home.game / "Logs/dcs.log");
    const fs::path shader = fs::canonical(home.game / "fxo/shader.fxo");
    const std::string fxo = fs::canonical(home.game / "fxo").native();
    const std::string config = fs::canonical(home.game).native() + "/Config/options.lua";
    const fs::path other = home.root / "other.log";
    write_file(other, 1);
    struct Case {
        const char* name;
        Replayed proc;
        std::vector<GameHolder> expected;
    };
    const Case cases[] = {
        {"NoProc", {std::nullopt}, {}},
        {"TheToolItself", {std::vector<long>{1}, {{1, {{log, log}}}}, {{1, "vireska"}}}, {}},
        {"EndedBeforeItsDescriptorsWereRead",
         {std::vector<long>{7, 8},
          {{8, {{"/dev/null", "/dev/null"}}}},
          {{7, "DCS.exe"}, {8, "bash"}}},
         {}},
        {"EndedBeforeItWasNamed", {std::vector<long>{7}, {{7, {{log, log}}}}, {}}, {}},
        // The log where the holder's mounts put it, alone: asked about by identity.
        {"TheLogAtAPathOfItsOwn",
         {std::vector<long>{7}, {{7, {{"/run/game/dcs.log", log}}}}, {{7, "DCS.exe"}}},
         {{"DCS.exe", 7}}},
        {"ClosedBeforeItsFileWasAskedAbout",
         {std::vector<long>{7}, {{7, {{"/run/game/dcs.log", ""}}}}, {{7, "DCS.exe"}}},
         {}},
        {"UnreadableEntriesAreSkipped",
         {std::vector<long>{5, 6, 9},
          {{9, {{fxo + "/shader.fxo", shader}}}},
          {{5, "systemd"}, {6, "DCS.exe"}, {9, "DCS.exe"}}},
         {{"DCS.exe", 9}}},
        {"ADeletedFileStillHeld",
         {std::vector<long>{9}, {{9, {{fxo + "/shader.fxo (deleted)", shader}}}}, {{9, "DCS.exe"}}},
         {{"DCS.exe", 9}}},
        {"ANameThatOnlyStartsLikeAFolderIsNotBelowIt",
         {std::vector<long>{9},
          {{9, {{fxo + "2/a", other}, {config, other}, {"socket:[1234]", ""}, {"pipe:[5]", ""}}}},
          {{9, "DCS.exe"}}},
         {}},
        // Our path to the log, in a namespace where it is another file.
        {"OurPathToAnotherFile",
         {std::vector<long>{9},
          {{9, {{log, other}, {fxo + "/x.fxo", other}}}},
          {{9, "DCS.exe"}},
          {},
          {},
          {{9, home.root / "sandbox"}}},
         {}},
    };
    for (const Case& c : cases) {
        replayed = &c.proc;
        const GameUse use = vireska::detail::game_folder_use(home.game, kReplay);
        EXPECT_EQ(use.holders, c.expected) << c.name;
        EXPECT_EQ(use.in_use, !c.expected.empty()) << c.name;
    }
    replayed = nullptr;
}

// Wine's server holds the files of every Windows program of its prefix, so it is named by the
// game program of that prefix, found by its WINEPREFIX, by the prefix its files or its working
// directory lie in, or by Wine's default ~/.wine.
TEST(GameInUse, WinesServerIsNamedByTheGameOfItsPrefix) {
    TempDir root;
    const fs::path client = root / "compatdata/223750/pfx";
    const fs::path server = root / "compatdata/dcs_server/pfx";
    const fs::path in_client = client / "drive_c/users/steamuser/Saved Games/DCS";
    make_game_folder(in_client);
    make_game_folder(server / "drive_c/users/steamuser/Saved Games/DCS.dcs_serverrelease");
    const fs::path user_home = root / "user";
    fs::create_directories(user_home / ".wine/drive_c");
    const fs::path log = in_client / "Logs/dcs.log";
    const std::string client_env = "WINEPREFIX=" + client.native();
    const std::string server_env = "WINEPREFIX=" + server.native();
    struct Case {
        const char* name;
        Replayed proc;
        std::vector<GameHolder> expected;
    };
    const Case cases[] = {
        {"ByWineprefix",
         {std::vector<long>{20, 30, 40, 41},
          {{20, {{log, log}}}, {30, {}}, {40, {}}, {41, {}}},
          {{20, "wineserver"}, {30, "DCS.exe"}, {40, "DCS_server.exe"}, {41, "winedevice.exe"}},
          {{20, {client_env}},
           {30, {"HOME=/root", client_env}},
           {40, {server_env}},
           {41, {client_env}}}},
         {{"DCS.exe", 30}}},
        {"Wineserver64IsWinesServer",
         {std::vector<long>{20, 30},
          {{20, {{log, log}}}, {30, {}}},
          {{20, "wineserver64"}, {30, "DCS.exe"}},
          {{20, {client_env}}, {30, {client_env}}}},
         {{"DCS.exe", 30}}},
        // Neither environment may be read: the server holds the log inside its prefix, the
        // game runs from a folder in it, the dedicated server holds a file in the other one.
        {"ByWhereTheirFilesLie",
         {std::vector<long>{20, 30, 40},
          {{20, {{log, log}}},
           {30, {}},
           {40, {{server.native() + "/drive_c/windows/win.ini", log}}}},
          {{20, "wineserver"}, {30, "DCS.exe"}, {40, "DCS_server.exe"}},
          {},
          {{30, client.native() + "/drive_c/Program Files/Eagle Dynamics/DCS World/bin"}}},
         {{"DCS.exe", 30}}},
        // The prefix's Saved Games leads to the home's own, so nothing of the server's lies
        // through drive_c: it runs in Wine's default prefix, as the game does.
        {"ByWinesDefaultPrefix",
         {std::vector<long>{20, 30, 40},
          {{20,
            {{"/tmp/.wine-1000/server-803-2a/lock", ""},
             {"/home/player/Saved Games/DCS/Logs/dcs.log", log}}},
           {30, {}},
           {40, {}}},
          {{20, "wineserver"}, {30, "DCS.exe"}, {40, "DCS_server.exe"}},
          {{20, {"HOME=" + user_home.native()}},
           {30, {"HOME=" + user_home.native()}},
           {40, {server_env}}}},
         {{"DCS.exe", 30}}},
        {"BothHoldingItNameTheGameOnce",
         {std::vector<long>{20, 30},
          {{20, {{log, log}}}, {30, {{log, log}}}},
          {{20, "wineserver"}, {30, "DCS_server.exe"}},
          {{20, {client_env}}, {30, {client_env}}}},
         {{"DCS_server.exe", 30}}},
        // The client and a dedicated server in one prefix: the one holding this folder itself.
        {"OnePrefixNamesTheProgramHoldingThisFolder",
         {std::vector<long>{20, 30, 40},
          {{20, {{log, log}}}, {30, {}}, {40, {{log, log}}}},
          {{20, "wineserver"}, {30, "DCS_server.exe"}, {40, "DCS.exe"}},
          {{20, {client_env}}, {30, {client_env}}, {40, {client_env}}}},
         {{"DCS.exe", 40}}},
        {"WithoutAGameOfItsPrefixTheServerIsNamedItself",
         {std::vector<long>{20, 30, 40},
          {{20, {{log, log}}}, {30, {}}, {40, {}}},
          {{20, "wineserver"}, {30, "DCS_server.exe"}, {40, "notepad.exe"}},
          {{20, {client_env}}, {30, {server_env}}, {40, {client_env}}}},
         {{"wineserver", 20}}},
    };
    for (const Case& c : cases) {
        replayed = &c.proc;
        const GameUse use = vireska::detail::game_folder_use(in_client, kReplay);
        EXPECT_EQ(use.holders, c.expected) << c.name;
        replayed = nullptr;
    }
}

}  // namespace
