// The emptier's safety decisions under failing system calls: a clean run counts the calls made
// while deciding where a folder leads, whether a directory is another mount and whether a
// directory opened again is the one that was left; then each of them fails in turn, with each
// error that call can give. Whatever fails, nothing outside the folder may change, and the
// outcome is "failed", or "emptied" with the folder really empty.
//
// The worlds with mounts need a mount namespace of their own (in_private_mounts.sh) and skip
// elsewhere.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "folders/clear_folder.h"
#include "support/clear_fixtures.h"
#include "support/shown_texts.h"
#include "support/temp_dir.h"
#include "texts/texts.h"  // the language codes

#ifdef _WIN32
#include "folders/sys/file_calls_windows.h"
#include "support/windows_links.h"
#else
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include "folders/walk/check_calls_posix.h"
#include "folders/walk/mount_calls_linux.h"
#include "support/directory_answers.h"
#include "support/kernel_answers.h"
#endif

namespace vireska {
namespace {

namespace fs = std::filesystem;
using testing::RecordingLog;
using testing::TempDir;
using testing::write_text;

// ---------------------------------------------------------------------------------------------
// The calls, counted, and the one chosen failed.

#ifdef _WIN32
enum class Call { create_file, get_information_ex, get_information, query_information, final_path };
#else
enum class Call { open, openat, fstat, fstatat, stat, read, readlink, statx, name_to_handle_at };
#endif

const char* call_name(Call call) {
    switch (call) {
#ifdef _WIN32
        case Call::create_file:
            return "CreateFileW";
        case Call::get_information_ex:
            return "GetFileInformationByHandleEx";
        case Call::get_information:
            return "GetFileInformationByHandle";
        case Call::query_information:
            return "NtQueryInformationFile";
        case Call::final_path:
            return "GetFinalPathNameByHandleW";
#else
        case Call::open:
            return "open";
        case Call::openat:
            return "openat";
        case Call::fstat:
            return "fstat";
        case Call::fstatat:
            return "fstatat";
        case Call::stat:
            return "stat";
        case Call::read:
            return "read";
        case Call::readlink:
            return "readlink";
        case Call::statx:
            return "statx";
        case Call::name_to_handle_at:
            return "name_to_handle_at";
#endif
    }
    return "?";
}

// What each call can answer when it fails, beyond a fault of ours (a bad handle or buffer).
// Refusals of an information class (FAT, network shares) and of statx (seccomp, old kernels)
// are among them: they send the decision down its other ways.
std::vector<long> errors_of(Call call) {
    switch (call) {
#ifdef _WIN32
        case Call::create_file:
            return {ERROR_ACCESS_DENIED,       ERROR_SHARING_VIOLATION, ERROR_NOT_ENOUGH_MEMORY,
                    ERROR_TOO_MANY_OPEN_FILES, ERROR_FILE_NOT_FOUND,    ERROR_PATH_NOT_FOUND};
        case Call::get_information_ex:
        case Call::get_information:
            return {ERROR_INVALID_PARAMETER, ERROR_INVALID_FUNCTION, ERROR_ACCESS_DENIED,
                    ERROR_NOT_ENOUGH_MEMORY};
        case Call::query_information:
            return {static_cast<long>(0xC0000022L) /* STATUS_ACCESS_DENIED */,
                    static_cast<long>(0xC000000DL) /* STATUS_INVALID_PARAMETER */,
                    static_cast<long>(0xC0000017L) /* STATUS_NO_MEMORY */,
                    static_cast<long>(0xC0000002L) /* STATUS_NOT_IMPLEMENTED */};
        case Call::final_path:
            return {ERROR_ACCESS_DENIED, ERROR_NOT_ENOUGH_MEMORY, ERROR_PATH_NOT_FOUND,
                    ERROR_INVALID_FUNCTION};
#else
        case Call::open:
        case Call::openat:
            return {EACCES, EMFILE, ENFILE, ENOMEM, EINTR, EIO, ELOOP, ENOENT};
        case Call::fstat:
            return {EIO, ENOMEM, EOVERFLOW};
        case Call::fstatat:
        case Call::stat:
            return {EACCES, EIO, ENOMEM, ENOENT, ELOOP, EOVERFLOW};
        case Call::read:
            return {EIO, EINTR, ENOMEM};
        case Call::readlink:
            return {EACCES, ENOENT, ENOMEM, EIO};
        case Call::statx:
            return {ENOSYS, EPERM, EACCES, EIO, ENOMEM};
        case Call::name_to_handle_at:
            return {EOPNOTSUPP, EPERM, ENOSYS, EIO, ENOMEM};
#endif
    }
    return {};
}

std::string error_name(long error) {
#ifdef _WIN32
    return "error " + std::to_string(static_cast<unsigned long>(error));
#else
    return std::strerror(static_cast<int>(error));
#endif
}

struct Faults {
    std::atomic<int> made{0};
    int fail_at = -1;  // the index of the call to fail, or none
    long error = 0;
    std::vector<Call> seen;  // in a counting run, which call each was
    bool counting = false;
    std::optional<Call> kind;  // set: `fail_at` counts the calls of this kind only

    // True when this call is the one to fail; the caller then answers with `error`.
    bool fails(Call call) {
        if (kind && call != *kind) return false;
        const int index = made.fetch_add(1);
        if (counting) seen.push_back(call);  // counting runs use one thread
        return index == fail_at;
    }
};

Faults faults;

#ifdef _WIN32
const detail::FileCalls* underlying = nullptr;  // the calls in effect before the faults

HANDLE WINAPI create_file(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flags, HANDLE model) {
    if (faults.fails(Call::create_file)) {
        ::SetLastError(static_cast<DWORD>(faults.error));
        return INVALID_HANDLE_VALUE;
    }
    return underlying->create_file(path, access, share, security, disposition, flags, model);
}
BOOL WINAPI get_information_ex(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID buffer,
                               DWORD size) {
    if (faults.fails(Call::get_information_ex)) {
        ::SetLastError(static_cast<DWORD>(faults.error));
        return FALSE;
    }
    return underlying->get_information_ex(handle, kind, buffer, size);
}
BOOL WINAPI get_information(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION info) {
    if (faults.fails(Call::get_information)) {
        ::SetLastError(static_cast<DWORD>(faults.error));
        return FALSE;
    }
    return underlying->get_information(handle, info);
}
BOOL WINAPI set_information_ex(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID buffer,
                               DWORD size) {
    return underlying->set_information_ex(handle, kind, buffer, size);  // deleting, not deciding
}
NTSTATUS NTAPI query_information(HANDLE handle, PIO_STATUS_BLOCK status, PVOID buffer, ULONG size,
                                 FILE_INFORMATION_CLASS kind) {
    if (faults.fails(Call::query_information)) return static_cast<NTSTATUS>(faults.error);
    return underlying->query_information(handle, status, buffer, size, kind);
}
DWORD WINAPI final_path(HANDLE handle, LPWSTR buffer, DWORD size, DWORD flags) {
    if (faults.fails(Call::final_path)) {
        ::SetLastError(static_cast<DWORD>(faults.error));
        return 0;
    }
    return underlying->final_path(handle, buffer, size, flags);
}

const detail::FileCalls kFailingFileCalls{get_information_ex, get_information, set_information_ex,
                                          query_information,  final_path,      create_file};

// The failing table in place for the life of the object, over whichever was in effect.
class FailingCalls {
  public:
    FailingCalls() : previous_(&detail::file_calls()) {
        underlying = previous_;
        detail::use_file_calls(&kFailingFileCalls);
    }
    ~FailingCalls() { detail::use_file_calls(previous_); }
    FailingCalls(const FailingCalls&) = delete;
    FailingCalls& operator=(const FailingCalls&) = delete;

  private:
    const detail::FileCalls* previous_;
};
#else
const detail::MountCalls* kernel = &detail::system_mount_calls();  // what the kernel answers

template <class Result>
Result failed(Result result) {
    errno = static_cast<int>(faults.error);
    return result;
}

int open_call(const char* path, int flags) {
    return faults.fails(Call::open) ? failed(-1) : detail::system_check_calls().open(path, flags);
}
int openat_call(int dir_fd, const char* path, int flags) {
    return faults.fails(Call::openat) ? failed(-1)
                                      : detail::system_check_calls().openat(dir_fd, path, flags);
}
int fstat_call(int fd, struct stat* result) {
    return faults.fails(Call::fstat) ? failed(-1) : detail::system_check_calls().fstat(fd, result);
}
int fstatat_call(int dir_fd, const char* path, struct stat* result, int flags) {
    return faults.fails(Call::fstatat)
               ? failed(-1)
               : detail::system_check_calls().fstatat(dir_fd, path, result, flags);
}
int stat_call(const char* path, struct stat* result) {
    return faults.fails(Call::stat) ? failed(-1) : detail::system_check_calls().stat(path, result);
}
ssize_t read_call(int fd, void* buffer, size_t size) {
    return faults.fails(Call::read) ? failed(ssize_t{-1})
                                    : detail::system_check_calls().read(fd, buffer, size);
}
ssize_t readlink_call(const char* path, char* buffer, size_t size) {
    return faults.fails(Call::readlink) ? failed(ssize_t{-1})
                                        : detail::system_check_calls().readlink(path, buffer, size);
}
int statx_call(int dir_fd, const char* path, int flags, unsigned int mask, struct statx* result) {
    return faults.fails(Call::statx) ? failed(-1)
                                     : kernel->statx(dir_fd, path, flags, mask, result);
}
int handle_call(int dir_fd, const char* path, struct file_handle* handle, int* mount_id,
                int flags) {
    return faults.fails(Call::name_to_handle_at)
               ? failed(-1)
               : kernel->name_to_handle_at(dir_fd, path, handle, mount_id, flags);
}

const detail::CheckCalls kFailingCheckCalls{open_call, openat_call, fstat_call,   fstatat_call,
                                            stat_call, read_call,   readlink_call};
const detail::MountCalls kFailingMountCalls{statx_call, handle_call};

// The failing tables in place for the life of the object.
class FailingCalls {
  public:
    FailingCalls() {
        detail::use_check_calls(&kFailingCheckCalls);
        detail::use_mount_calls(&kFailingMountCalls);
    }
    ~FailingCalls() {
        detail::use_check_calls(nullptr);
        detail::use_mount_calls(nullptr);
    }
    FailingCalls(const FailingCalls&) = delete;
    FailingCalls& operator=(const FailingCalls&) = delete;
};

// A kernel that gives no mount id at all: statx refused, handles not exported.
const detail::MountCalls& kNoMountIds = *testing::calls_of(testing::Kernel::no_mount_ids);
#endif

// ---------------------------------------------------------------------------------------------
// The worlds: a home with a game folder, the folder to empty, and what may change.

#ifndef _WIN32
// A mount made for one world and taken away again before its folders are removed.
class Mount {
  public:
    Mount(const char* source, const fs::path& target, const char* type, unsigned long flags) {
        fs::create_directories(target);
        if (::mount(source, target.c_str(), type, flags, type != nullptr ? "size=1m" : nullptr) ==
            0) {
            target_ = target;
        } else {
            error_ = std::strerror(errno);
        }
    }
    ~Mount() {
        if (!target_.empty()) ::umount2(target_.c_str(), MNT_DETACH);
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    const std::string& error() const { return error_; }

  private:
    fs::path target_;
    std::string error_;
};
#endif

struct World {
    TempDir root{"vireska-faults"};
    fs::path home = root / "home";
    fs::path base = home / "Saved Games" / "DCS.openbeta";
    fs::path folder;
    bool may_change = false;  // false: refusing is the only right answer, and nothing changes
    bool may_empty = false;   // whether "emptied" can be right at all
    std::vector<fs::path> kept_inside;  // below the folder, yet never to be touched
    std::string cannot_make;            // why this system cannot make the world, if it cannot
    bool no_entry_types = false;        // the file system lists no entry types
#ifndef _WIN32
    std::vector<std::unique_ptr<Mount>> mounts;

    void mount(const char* source, const fs::path& target, const char* type, unsigned long flags) {
        mounts.push_back(std::make_unique<Mount>(source, target, type, flags));
        if (!mounts.back()->error().empty())
            cannot_make = "cannot mount: " + mounts.back()->error();
    }
#endif
};

// A link to a directory, `target` taken as from the link's folder. Under Wine the host makes it,
// and Wine shows it as a reparse point; Wine itself makes no Windows links.
bool make_directory_link(const fs::path& target, const fs::path& link) {
#ifdef _WIN32
    return testing::make_host_link(link, (link.parent_path() / target).lexically_normal());
#else
    fs::create_directory_symlink(target, link);
    return true;
#endif
}

// What every world has around the folder: the game's own files and the player's.
void furnish(World& world) {
    write_text(world.home / "Documents" / "letter.txt", "the player's own");
    write_text(world.base / "Config" / "options.lua", "options");
    write_text(world.base / "Missions" / "first.miz", "a mission");
    write_text(world.base / "Logs" / "dcs.log", "log");
    write_text(world.base / "fxo" / "a.fxo", "shader");
    write_text(world.base / "metashaders2" / "m" / "b.bin", "shader");
    fs::create_directories(testing::without_length_limit(world.base / "Tracks"));
    fs::create_directories(testing::without_length_limit(world.base / "temp"));
}

void ordinary_tree(const fs::path& folder) {
    write_text(folder / "first.tmp", "1");
    write_text(folder / ".hidden", "2");
    write_text(folder / "sub" / "inner.tmp", "3");
    write_text(folder / "sub" / "deeper" / "deepest.tmp", "4");
#ifndef _WIN32
    // Wine opens a host's link only through to its target, which the emptier reports and
    // leaves; the tests of links under Wine are elsewhere.
    make_directory_link(fs::path("..") / ".." / "Config", folder / "sub" / "to-config");
#endif
    write_text(folder / "zz" / "last.tmp", "5");
}

// The folder, a link to a directory the emptier must refuse.
std::unique_ptr<World> folder_linked(std::string_view name, const fs::path& target) {
    auto world = std::make_unique<World>();
    furnish(*world);
    world->folder = world->base / name;
    fs::remove_all(testing::without_length_limit(world->folder));
    if (!make_directory_link(target, world->folder)) {
        world->cannot_make = "cannot make Windows links on this system";
    }
    return world;
}

enum class Shape {
    tracks_to_the_home,
    fxo_to_dot,
    logs_to_config,
    ordinary_tree,
    no_entry_types,
    deep_tree,
    mounts_below,
    bind_mount_without_mount_ids,
};

const char* shape_name(Shape shape) {
    switch (shape) {
        case Shape::tracks_to_the_home:
            return "TracksLeadsToTheHome";
        case Shape::fxo_to_dot:
            return "FxoLeadsToDot";
        case Shape::logs_to_config:
            return "LogsLeadsToConfig";
        case Shape::ordinary_tree:
            return "OrdinaryTree";
        case Shape::no_entry_types:
            return "OrdinaryTreeWithoutEntryTypes";
        case Shape::deep_tree:
            return "TreeDeeperThanTheOpenLevels";
        case Shape::mounts_below:
            return "MountsBelowTheFolder";
        case Shape::bind_mount_without_mount_ids:
            return "BindMountWithoutMountIds";
    }
    return "?";
}

void PrintTo(Shape shape, std::ostream* out) {
    *out << shape_name(shape);
}

#ifndef _WIN32
bool needs_mounts(Shape shape) {
    return shape == Shape::mounts_below || shape == Shape::bind_mount_without_mount_ids;
}
#endif

std::unique_ptr<World> make_world(Shape shape) {
    switch (shape) {
        case Shape::tracks_to_the_home:
            return folder_linked("Tracks", fs::path("..") / "..");
        case Shape::fxo_to_dot:
            return folder_linked("fxo", ".");
        case Shape::logs_to_config:
            return folder_linked("Logs", "Config");
        case Shape::no_entry_types:
#ifdef _WIN32
        {
            auto world = std::make_unique<World>();
            world->cannot_make = "Windows listings always give the entries' kinds";
            return world;
        }
#endif
        case Shape::ordinary_tree: {
            auto world = std::make_unique<World>();
            furnish(*world);
            world->folder = world->base / "temp";
            world->may_change = world->may_empty = true;
            world->no_entry_types = shape == Shape::no_entry_types;
            ordinary_tree(world->folder);
            return world;
        }
        case Shape::deep_tree: {
            // Deeper than the levels one thread keeps open, so levels are closed and opened
            // again through "..", each checked to be the one it left.
            auto world = std::make_unique<World>();
            furnish(*world);
            world->folder = world->base / "temp";
            world->may_change = world->may_empty = true;
            fs::path level = world->folder / "d";
            for (int depth = 0; depth < 52; ++depth) level /= "d";
            write_text(level / "bottom.tmp", "bottom");
            write_text(world->folder / "d" / "zz" / "later.tmp", "later");
            return world;
        }
        case Shape::mounts_below:
        case Shape::bind_mount_without_mount_ids: {
#ifdef _WIN32
            auto world = std::make_unique<World>();
            world->cannot_make = "no mounts below a folder on Windows";
            return world;
#else
            auto world = std::make_unique<World>();
            furnish(*world);
            world->folder = world->base / "temp";
            world->may_change = true;
            ordinary_tree(world->folder);
            const fs::path bound = world->folder / "sub" / "bound";
            world->mount((world->home / "Documents").c_str(), bound, nullptr, MS_BIND);
            world->kept_inside.push_back(bound);
            if (shape == Shape::mounts_below) {
                const fs::path stick = world->folder / "stick";
                world->mount("vireska-test", stick, "tmpfs", 0);
                write_text(stick / "photo.jpg", "on the stick");
                world->kept_inside.push_back(stick);
            }
            return world;
#endif
        }
    }
    return nullptr;
}

// Every entry below `root` with what it holds, without following links or leaving nothing
// out: the files' content, the links' targets.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> entries;
    const fs::path long_root = testing::without_length_limit(root);
    for (auto it = fs::recursive_directory_iterator(long_root);
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        const fs::file_status status = it->symlink_status();
        std::string what;
#ifdef _WIN32
        // Wine's reparse points for host links: recorded, never entered.
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        const bool link = attributes != INVALID_FILE_ATTRIBUTES &&
                          (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
#else
        const bool link = fs::is_symlink(status);
#endif
        if (link) {
            it.disable_recursion_pending();
            what = "link";
#ifndef _WIN32
            what += " to " + fs::read_symlink(path).string();
#endif
        } else if (fs::is_regular_file(status)) {
            what = "file " + testing::read_text(path);
        } else if (fs::is_directory(status)) {
            what = "directory";
        } else {
            what = "other";
        }
        entries[root.string() + path.string().substr(long_root.string().size())] = what;
    }
    return entries;
}

bool below(const std::string& path, const fs::path& directory) {
    const std::string prefix = (directory / "").string();
    return path.starts_with(prefix);
}

// The descriptors this process holds, or -1 where that is not read.
int open_descriptors() {
#ifdef _WIN32
    return -1;
#else
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
#endif
}

struct Attempt {
    ClearOutcome outcome;
    std::vector<std::string> lines;
};

// Empties the world's folder with the calls failing as `faults` says, on one thread, so that
// the calls come in the same order every time.
Attempt empty_with_faults(const World& world, int fail_at, long error, bool counting) {
    faults.made = 0;
    faults.fail_at = fail_at;
    faults.error = error;
    faults.counting = counting;
    faults.seen.clear();
    faults.kind.reset();
    RecordingLog log;
#ifndef _WIN32
    // Every entry's kind is then read on its own, and read again where it changed.
    std::optional<testing::DirectoryAnswers> answers;
    if (world.no_entry_types) answers.emplace(true);
#endif
    const FailingCalls calls;
    const ClearOutcome outcome =
        clear_folder_contents(world.folder, log, LANG_EN, ClearOptions{.threads = 1});
    return {outcome, log.lines};
}

// Checks one run against the world as it was before.
void expect_safe(const World& world, const std::map<std::string, std::string>& before,
                 const Attempt& run, const std::string& what) {
    const std::map<std::string, std::string> after = snapshot(world.root.path());
    for (const auto& [path, was] : before) {
        const bool kept =
            std::any_of(world.kept_inside.begin(), world.kept_inside.end(),
                        [&](const fs::path& k) { return path == k.string() || below(path, k); });
        if (world.may_change && below(path, world.folder) && !kept) continue;
        const auto now = after.find(path);
        ASSERT_TRUE(now != after.end()) << what << ": " << path << " was deleted";
        ASSERT_EQ(now->second, was) << what << ": " << path << " changed";
    }
    ASSERT_FALSE(run.lines.empty()) << what;
    if (run.outcome == ClearOutcome::emptied) {
        ASSERT_TRUE(world.may_empty) << what << ": reported emptied, " << run.lines.back();
        ASSERT_TRUE(fs::is_empty(testing::without_length_limit(world.folder)))
            << what << ": reported emptied but not empty";
    } else {
        ASSERT_EQ(run.outcome, ClearOutcome::failed) << what << ": " << run.lines.back();
        ASSERT_TRUE(run.lines.back().find(world.folder.string() + ": ") != std::string::npos)
            << what << ": " << run.lines.back();
    }
}

class SafetyFaults : public ::testing::TestWithParam<Shape> {};

TEST_P(SafetyFaults, NothingOutsideTheFolderChangesWhicheverCallFails) {
    const Shape shape = GetParam();
#ifndef _WIN32
    if (needs_mounts(shape) && std::getenv("VIRESKA_PRIVATE_MOUNTS") == nullptr) {
        GTEST_SKIP() << "needs a mount namespace of its own; run through in_private_mounts.sh";
    }
    kernel =
        shape == Shape::bind_mount_without_mount_ids ? &kNoMountIds : &detail::system_mount_calls();
#endif

    // The calls of a run in which nothing fails, on a world used for that alone.
    std::vector<Call> calls;
    {
        const auto world = make_world(shape);
        if (!world->cannot_make.empty()) GTEST_SKIP() << world->cannot_make;
        const auto before = snapshot(world->root.path());
        const Attempt clean = empty_with_faults(*world, -1, 0, true);
        calls = faults.seen;
        expect_safe(*world, before, clean, "with no call failing");
        if (HasFatalFailure()) return;
        // The clean run is the rule itself: the refusals refuse, the ordinary trees empty.
        EXPECT_EQ(clean.outcome, world->may_empty ? ClearOutcome::emptied : ClearOutcome::failed)
            << clean.lines.back();
    }
    ASSERT_FALSE(calls.empty());

    int runs = 0;
    const int descriptors = open_descriptors();
    for (std::size_t k = 0; k < calls.size(); ++k) {
        std::vector<long> errors = errors_of(calls[k]);
#ifdef _WIN32
        // Every call fails in every world, but under Wine the deep world, which makes over a
        // hundred calls, fails each with its first error alone, to keep within minutes.
        if (shape == Shape::deep_tree) errors.resize(1);
#endif
        for (const long error : errors) {
            const auto world = make_world(shape);
            const auto before = snapshot(world->root.path());
            const Attempt run = empty_with_faults(*world, static_cast<int>(k), error, false);
            const std::string what = "call " + std::to_string(k) + " (" + call_name(calls[k]) +
                                     ") failing with " + error_name(error);
            expect_safe(*world, before, run, what);
            if (HasFatalFailure()) return;
            ASSERT_EQ(open_descriptors(), descriptors) << what << ": a descriptor leaked";
            ++runs;
        }
    }
    RecordProperty("calls", static_cast<int>(calls.size()));
    RecordProperty("runs", runs);
}

INSTANTIATE_TEST_SUITE_P(Worlds, SafetyFaults,
                         ::testing::Values(Shape::tracks_to_the_home, Shape::fxo_to_dot,
                                           Shape::logs_to_config, Shape::ordinary_tree,
                                           Shape::no_entry_types, Shape::deep_tree,
                                           Shape::mounts_below,
                                           Shape::bind_mount_without_mount_ids),
                         [](const auto& info) { return std::string(shape_name(info.param)); });

#ifndef _WIN32
// ---------------------------------------------------------------------------------------------
// What a refusal on a failed call says: what could not be checked, and the system's error, on
// the folder's error line in either language.

struct RefusalCase {
    const char* name;
    bool without_mount_ids;
    Call call;
    int nth;  // which call of that kind fails, from 0
    int error;
    const char* reason;      // then " [" and the path named
    bool names_a_subfolder;  // the path named is the folder's "sub", else the folder
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

// In the ordinary tree, the folder "temp": the folder's own open is the first open, the base
// folder's the second; "temp" is the third of the five names read in the base folder.
const RefusalCase kRefusals[] = {
    {"BaseFolderCannotBeOpened", false, Call::open, 1, EMFILE,
     "where the folder leads could not be checked (Too many open files); nothing deleted", false},
    {"WalkUpCutShort", false, Call::openat, 2, EACCES,
     "where the folder leads could not be checked (Permission denied); nothing deleted", false},
    {"WayInCannotBeRead", false, Call::fstatat, 2, EIO,
     "where the folder leads could not be checked (Input/output error); nothing deleted", false},
    {"MountPointsCannotBeRead", true, Call::readlink, 0, ENOMEM,
     "whether this is another mounted file system could not be told (Cannot allocate memory), "
     "left in place",
     true},
};

class RefusalsOnFailedCalls : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalsOnFailedCalls, NameWhatCouldNotBeCheckedInBothLanguages) {
    const RefusalCase& c = GetParam();
    kernel = c.without_mount_ids ? &kNoMountIds : &detail::system_mount_calls();
    for (const std::string_view lang : {LANG_EN, LANG_EL}) {
        World world;
        furnish(world);
        world.folder = world.base / "temp";
        write_text(world.folder / "sub" / "inner.tmp", "kept");
        const auto before = snapshot(world.root.path());

        faults.made = 0;
        faults.fail_at = c.nth;
        faults.error = c.error;
        faults.counting = false;
        faults.kind = c.call;
        RecordingLog log;
        {
            const FailingCalls calls;
            EXPECT_EQ(clear_folder_contents(world.folder, log, lang, ClearOptions{.threads = 1}),
                      ClearOutcome::failed);
        }
        faults.kind.reset();

        const fs::path named = c.names_a_subfolder ? world.folder / "sub" : world.folder;
        const std::string error_start =
            lang == LANG_EN ? testing::shown::kDeleteErrorEn : testing::shown::kDeleteErrorEl;
        ASSERT_EQ(log.lines.size(), 2u);
        EXPECT_EQ(log.lines[1], error_start + world.folder.string() + ": " + c.reason + " [" +
                                    named.string() + "]\n");
        EXPECT_EQ(testing::read_text(world.folder / "sub" / "inner.tmp"), "kept");
        EXPECT_EQ(snapshot(world.root.path()), before);
    }
    kernel = &detail::system_mount_calls();
}

INSTANTIATE_TEST_SUITE_P(Calls, RefusalsOnFailedCalls, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

}  // namespace
}  // namespace vireska
