#include "folders/measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <tuple>

#include "support/backend_names.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include "support/windows_fs_profiles.h"
#include "support/windows_listing_answers.h"
#endif

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "support/directory_answers.h"
#endif

namespace vireska {
namespace {

namespace fs = std::filesystem;
using testing::backend_name;
using testing::running_as_superuser;
using testing::TempDir;
using testing::write_file;

constexpr std::uint64_t GiB = 1024ull * 1024 * 1024;

// What a case built: the path to measure and the bytes a correct walk finds below it.
struct Expect {
    fs::path start;
    std::uint64_t bytes = 0;
    // For trees deeper than PATH_MAX: the bytes of the files whose whole path the system still
    // accepts, which is all that a walk naming every entry by its full path can reach.
    std::uint64_t bytes_by_full_path = 0;
};

// A file the walk must count.
void counted_file(Expect& expect, const fs::path& file, std::uint64_t size) {
    write_file(file, size);
    expect.bytes += size;
}

Expect missing_path(const fs::path& root) {
    return {root / "absent"};
}

Expect empty_folder(const fs::path& root) {
    fs::create_directory(root / "folder");
    return {root / "folder"};
}

Expect only_empty_subfolders(const fs::path& root) {
    const fs::path folder = root / "folder";
    fs::create_directories(folder / "a" / "b" / "c");
    fs::create_directories(folder / "d");
    return {folder};
}

Expect dot_files(const fs::path& root) {
    Expect expect{root / "folder"};
    counted_file(expect, expect.start / ".hidden", 7);
    counted_file(expect, expect.start / ".cache" / "state", 11);
    counted_file(expect, expect.start / "visible", 5);
    return expect;
}

Expect links_to_files(const fs::path& root) {
    Expect expect{root / "folder"};
    write_file(root / "outside" / "big.bin", 5 * GiB, /*sparse=*/true);
    counted_file(expect, expect.start / "small", 10);
    fs::create_symlink(root / "outside" / "big.bin", expect.start / "big-link");
    fs::create_symlink("small", expect.start / "relative-link");
    fs::create_symlink(root / "outside" / "absent", expect.start / "dangling-link");
    return expect;
}

Expect link_to_directory_outside(const fs::path& root) {
    Expect expect{root / "folder"};
    write_file(root / "outside" / "data", 1000);
    write_file(root / "outside" / "deeper" / "more", 2000);
    counted_file(expect, expect.start / "file", 4);
    fs::create_directory_symlink(root / "outside", expect.start / "outside-link");
    return expect;
}

Expect start_is_link_to_directory(const fs::path& root) {
    Expect expect{root / "link"};
    counted_file(expect, root / "target" / "a", 100);
    counted_file(expect, root / "target" / "sub" / "b", 23);
    fs::create_directory_symlink(root / "target", expect.start);
    return expect;
}

Expect start_is_dangling_link(const fs::path& root) {
    fs::create_symlink(root / "absent", root / "link");
    return {root / "link"};
}

Expect start_is_regular_file(const fs::path& root) {
    write_file(root / "file", 100);
    return {root / "file"};
}

Expect hard_links(const fs::path& root) {
    Expect expect{root / "folder"};
    counted_file(expect, expect.start / "a", 300);
    fs::create_directories(expect.start / "sub");
    for (const fs::path& name : {expect.start / "sub" / "b", expect.start / "c"}) {
        fs::create_hard_link(expect.start / "a", name);
        expect.bytes += 300;
    }
    return expect;
}

Expect unreadable_subdirectories(const fs::path& root) {
    Expect expect{root / "folder"};
    counted_file(expect, expect.start / "top", 5);
    counted_file(expect, expect.start / "a" / "file", 10);
    counted_file(expect, expect.start / "z" / "file", 20);
    // Nothing below any of these counts: one cannot be opened, one can be listed but none of
    // its entries looked at, one can be looked into only by names that are already known.
    const std::pair<const char*, fs::perms> locked[] = {
        {"no-rights", fs::perms::none},
        {"list-only", fs::perms::owner_read},
        {"search-only", fs::perms::owner_exec},
    };
    for (const auto& [name, rights] : locked) {
        write_file(expect.start / name / "file", 1000);
        write_file(expect.start / name / "sub" / "file", 3000);
        fs::permissions(expect.start / name, rights);
    }
    return expect;
}

// A game folder below a home of its own, so that a folder outside the home exists beside it:
// the base folder with two of its other folders and another of the five, each holding files
// that only a walk out of bounds would count.
fs::path base_with_neighbours(const fs::path& root) {
    const fs::path base = root / "home" / "Saved Games" / "DCS.openbeta";
    write_file(base / "Config" / "options.lua", 500);
    write_file(base / "Config" / "sub" / "input.lua", 300);
    write_file(base / "Missions" / "first.miz", 700);
    write_file(base / "fxo" / "effect.fxo", 30);
    write_file(root / "home" / "Documents" / "letter.txt", 900);
    return base;
}

// The folder "temp" as a link to `target`: measured as 0 when the target holds the base folder
// or lies in it beside the five.
Expect temp_linked_to(const fs::path& base, const fs::path& target, std::uint64_t bytes) {
    fs::create_directory_symlink(target, base / "temp");
    return {base / "temp", bytes};
}

Expect folder_links_to_its_base(const fs::path& root) {
    return temp_linked_to(base_with_neighbours(root), ".", 0);
}

Expect folder_links_above_its_base(const fs::path& root) {
    return temp_linked_to(base_with_neighbours(root), "..", 0);
}

Expect folder_links_to_the_home(const fs::path& root) {
    return temp_linked_to(base_with_neighbours(root), root / "home", 0);
}

Expect folder_links_to_the_root(const fs::path& root) {
    return temp_linked_to(base_with_neighbours(root), root.root_path(), 0);
}

Expect folder_is_a_chain_of_links_to_its_base(const fs::path& root) {
    const fs::path base = base_with_neighbours(root);
    fs::create_directory_symlink(base, root / "second-hop");
    fs::create_directory_symlink(root / "second-hop", root / "first-hop");
    return temp_linked_to(base, root / "first-hop", 0);
}

// "Saved Games" moved to another disk and linked back: the home lies on the base folder's path,
// though not above where the base folder really is.
Expect saved_games_is_a_link_and_the_folder_links_to_the_home(const fs::path& root) {
    const fs::path base = base_with_neighbours(root);
    const fs::path saved_games = base.parent_path();
    fs::create_directories(root / "other-disk");
    fs::rename(saved_games, root / "other-disk" / "Saved Games");
    fs::create_directory_symlink(root / "other-disk" / "Saved Games", saved_games);
    return temp_linked_to(base, root / "home", 0);
}

Expect folder_links_to_config(const fs::path& root) {
    return temp_linked_to(base_with_neighbours(root), "Config", 0);
}

Expect folder_links_into_config(const fs::path& root) {
    const fs::path base = base_with_neighbours(root);
    return temp_linked_to(base, base / "Config" / "sub", 0);
}

Expect folder_links_to_another_of_the_five(const fs::path& root) {
    return temp_linked_to(base_with_neighbours(root), "fxo", 30);
}

Expect folder_links_outside_the_home(const fs::path& root) {
    const fs::path base = base_with_neighbours(root);
    write_file(root / "elsewhere" / "cache" / "big.bin", 4000);
    return temp_linked_to(base, root / "elsewhere", 4000);
}

#ifndef _WIN32
void check(bool ok, const char* what) {
    if (!ok) throw std::system_error(errno, std::generic_category(), what);
}

// Pipes and sockets add the length the system reports for them; the walk must neither block on
// the pipe nor stop at either.
Expect special_files(const fs::path& root) {
    Expect expect{root / "folder"};
    counted_file(expect, expect.start / "file", 9);
    const fs::path pipe = expect.start / "pipe";
    check(::mkfifo(pipe.c_str(), 0644) == 0, "mkfifo");

    const fs::path socket_path = expect.start / "socket";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    check(socket_path.native().size() < sizeof address.sun_path, "socket path length");
    std::strcpy(address.sun_path, socket_path.c_str());
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    check(socket >= 0, "socket");
    const bool bound =
        ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    check(bound, "bind");

    for (const fs::path& special : {pipe, socket_path}) {
        struct stat status;
        check(::lstat(special.c_str(), &status) == 0, "lstat");
        expect.bytes += static_cast<std::uint64_t>(status.st_size);
    }
    return expect;
}

// Opening it to read would wait for a writer; it measures 0 like any start that is no directory.
Expect start_is_named_pipe(const fs::path& root) {
    const fs::path pipe = root / "pipe";
    check(::mkfifo(pipe.c_str(), 0644) == 0, "mkfifo");
    return {pipe};
}

// Writes the file `name` in `directory`, whose full path is `directory_path_length` bytes long.
void write_at(int directory, std::size_t directory_path_length, const std::string& name,
              std::uint64_t size, Expect& expect) {
    const int fd =
        ::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    check(fd >= 0, "openat file");
    const bool sized = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    ::close(fd);
    check(sized, "ftruncate");
    expect.bytes += size;
    // PATH_MAX counts the terminating NUL: a longer path fails with ENAMETOOLONG.
    if (directory_path_length + 1 + name.size() < PATH_MAX) expect.bytes_by_full_path += size;
}

// `levels` nested folders, made relative to descriptors because their paths outgrow PATH_MAX.
// Each level holds a small file and, with `side_folders`, two folders beside the next level with
// one more file each, so that a walk has to come back to most levels after going all the way
// down: one that kept every such level open would need more than 1024 descriptors.
Expect deep_tree(const fs::path& top, int levels, bool side_folders) {
    constexpr const char* level_name = "a-level-name-long-enough-to-outgrow-path-max";
    Expect expect{top};
    fs::create_directories(top);
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    check(fd >= 0, "open top");
    std::size_t path_length = top.native().size();
    for (int level = 0; level < levels; ++level) {
        write_at(fd, path_length, "file", static_cast<std::uint64_t>(level % 7 + 1), expect);
        // Names varied per level, so the side folders come before the next level in some
        // listings and after it in others.
        for (const char* side_stem : {"side-a-", "side-b-"}) {
            if (!side_folders) break;
            const std::string side = side_stem + std::to_string(level);
            check(::mkdirat(fd, side.c_str(), 0755) == 0, "mkdirat side");
            const int side_fd = ::openat(fd, side.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            check(side_fd >= 0, "openat side");
            write_at(side_fd, path_length + 1 + side.size(), "file", 3, expect);
            ::close(side_fd);
        }
        check(::mkdirat(fd, level_name, 0755) == 0, "mkdirat level");
        path_length += 1 + std::strlen(level_name);
        const int next = ::openat(fd, level_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        check(next >= 0, "openat level");
        fd = next;
    }
    ::close(fd);
    return expect;
}

Expect deep_tree_with_side_folders(const fs::path& root) {
    return deep_tree(root / "deep", 2000, true);
}

// Lowers the soft limit on open descriptors for as long as it lives.
class DescriptorLimit {
  public:
    explicit DescriptorLimit(rlim_t soft) {
        check(::getrlimit(RLIMIT_NOFILE, &saved_) == 0, "getrlimit");
        rlimit lowered = saved_;
        lowered.rlim_cur = std::min(soft, saved_.rlim_max);
        check(::setrlimit(RLIMIT_NOFILE, &lowered) == 0, "setrlimit");
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

  private:
    rlimit saved_{};
};

// The fixture's cleanup walks by full paths, which costs the square of a deep tree's depth; rm
// walks relative to descriptors.
void remove_deep_tree(const fs::path& top) {
    const std::string command = "rm -rf -- '" + top.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

std::size_t open_descriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/dev/fd")) ++count;
    return count;
}
#endif

struct WalkCase {
    const char* name;
    Expect (*build)(const fs::path& root);
    bool needs_permission_checks = false;  // the superuser reads everything
    bool beyond_path_max = false;          // the portable walk reaches only what PATH_MAX allows
};

const WalkCase walk_cases[] = {
    {"MissingPath", missing_path},
    {"EmptyFolder", empty_folder},
    {"OnlyEmptySubfolders", only_empty_subfolders},
    {"DotFiles", dot_files},
    {"LinksToFiles", links_to_files},
    {"LinkToDirectoryOutside", link_to_directory_outside},
    {"StartIsLinkToDirectory", start_is_link_to_directory},
    {"StartIsDanglingLink", start_is_dangling_link},
    {"StartIsRegularFile", start_is_regular_file},
    {"HardLinksCountPerName", hard_links},
    {"UnreadableSubdirectories", unreadable_subdirectories, true},
    {"FolderLinksToItsBase", folder_links_to_its_base},
    {"FolderLinksAboveItsBase", folder_links_above_its_base},
    {"FolderLinksToTheHome", folder_links_to_the_home},
    {"FolderLinksToTheRoot", folder_links_to_the_root},
    {"FolderIsAChainOfLinksToItsBase", folder_is_a_chain_of_links_to_its_base},
    {"SavedGamesIsALinkAndTheFolderLinksToTheHome",
     saved_games_is_a_link_and_the_folder_links_to_the_home},
    {"FolderLinksToConfig", folder_links_to_config},
    {"FolderLinksIntoConfig", folder_links_into_config},
    {"FolderLinksToAnotherOfTheFive", folder_links_to_another_of_the_five},
    {"FolderLinksOutsideTheHome", folder_links_outside_the_home},
#ifndef _WIN32
    {"SpecialFiles", special_files},
    {"StartIsNamedPipe", start_is_named_pipe},
    {"TwoThousandLevels", deep_tree_with_side_folders, false, true},
#endif
};

void PrintTo(const WalkCase& walk_case, std::ostream* out) {
    *out << walk_case.name;
}

std::vector<FsBackend> backends() {
#ifdef _WIN32
    return {FsBackend::windows, FsBackend::portable};
#else
    return {FsBackend::posix, FsBackend::portable};
#endif
}

// One thread alone keeps the most directories waiting for their descriptors, since no other
// thread drains their remaining subfolders; 0 is what the application asks for.
const unsigned thread_counts[] = {1, 0};

class WalkTest : public ::testing::TestWithParam<std::tuple<FsBackend, unsigned, WalkCase>> {};

void measure_case(FsBackend backend, unsigned threads, const WalkCase& walk_case);

TEST_P(WalkTest, MeasuresExactlyWhatTheWalkMayCount) {
    const auto& [backend, threads, walk_case] = GetParam();
    measure_case(backend, threads, walk_case);
}

void measure_case(FsBackend backend, unsigned threads, const WalkCase& walk_case) {
    if (walk_case.needs_permission_checks && running_as_superuser()) {
        GTEST_SKIP() << "the superuser can read every folder";
    }
#ifdef _WIN32
    if (walk_case.needs_permission_checks) {
        GTEST_SKIP() << "permission bits cannot make a folder unreadable on Windows";
    }
#endif
    TempDir root("vireska-measure");
#ifdef _WIN32
    Expect expect;
    try {
        expect = walk_case.build(root.path());
    } catch (const fs::filesystem_error& error) {
        // MinGW's runtime cannot create symbolic links at all (ENOSYS).
        if (error.code() != std::errc::function_not_supported) throw;
        GTEST_SKIP() << "this runtime cannot create symbolic links: " << error.what();
    }
#else
    const Expect expect = walk_case.build(root.path());
#endif

    std::uint64_t measured = 0;
    {
#ifndef _WIN32
        // A walk holding a descriptor per level would run out here on the deep tree.
        const DescriptorLimit limit(1024);
        const std::size_t descriptors_before = open_descriptors();
#endif
        measured = get_folder_size(expect.start, WalkOptions{backend, threads});
#ifndef _WIN32
        EXPECT_EQ(open_descriptors(), descriptors_before) << "descriptors left open";
#endif
    }
    if (walk_case.beyond_path_max && backend == FsBackend::portable) {
        ASSERT_GT(expect.bytes_by_full_path, 0u);
        ASSERT_LT(expect.bytes_by_full_path, expect.bytes) << "the tree must outgrow PATH_MAX";
        EXPECT_EQ(measured, expect.bytes_by_full_path) << "the levels within PATH_MAX count";
    } else {
        EXPECT_EQ(measured, expect.bytes);
    }
#ifndef _WIN32
    if (walk_case.beyond_path_max) remove_deep_tree(expect.start);
#endif
}

#ifndef _WIN32
// The same table on a file system that gives no entry types (DT_UNKNOWN for every entry), where
// the walk reads each entry's type itself. The portable walk does not read through the seam.
class NoEntryTypesWalkTest : public ::testing::TestWithParam<std::tuple<unsigned, WalkCase>> {};

TEST_P(NoEntryTypesWalkTest, MeasuresExactlyWhatTheWalkMayCount) {
    const auto& [threads, walk_case] = GetParam();
    const testing::DirectoryAnswers answers(true);
    measure_case(FsBackend::posix, threads, walk_case);
}

INSTANTIATE_TEST_SUITE_P(NoEntryTypes, NoEntryTypesWalkTest,
                         ::testing::Combine(::testing::ValuesIn(thread_counts),
                                            ::testing::ValuesIn(walk_cases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == 1
                                                    ? "Posix_OneThread_"
                                                    : "Posix_AutoThreads_") +
                                    std::get<1>(info.param).name;
                         });
#endif

INSTANTIATE_TEST_SUITE_P(Table, WalkTest,
                         ::testing::Combine(::testing::ValuesIn(backends()),
                                            ::testing::ValuesIn(thread_counts),
                                            ::testing::ValuesIn(walk_cases)),
                         [](const auto& info) {
                             const unsigned threads = std::get<1>(info.param);
                             return std::string(backend_name(std::get<0>(info.param))) +
                                    (threads == 1 ? "_OneThread_" : "_AutoThreads_") +
                                    std::get<2>(info.param).name;
                         });

class WalkThreadsTest : public ::testing::TestWithParam<FsBackend> {};

// Enough files in one folder to be sized in slices by several threads, and nested folders for
// the threads to share.
TEST_P(WalkThreadsTest, OneThreadAndFourFindTheSameBytes) {
    TempDir root("vireska-measure");
    Expect expect{root / "tree"};
    for (std::uint64_t i = 0; i < 3000; ++i) {
        counted_file(expect, expect.start / "flat" / ("f" + std::to_string(i)), i * 37 % 5000);
    }
    for (std::uint64_t a = 0; a < 6; ++a) {
        for (std::uint64_t b = 0; b < 6; ++b) {
            const fs::path folder =
                expect.start / ("a" + std::to_string(a)) / ("b" + std::to_string(b));
            for (std::uint64_t i = 0; i < 20; ++i) {
                counted_file(expect, folder / ("g" + std::to_string(i)), a * 1000 + b * 100 + i);
            }
        }
    }
    EXPECT_EQ(get_folder_size(expect.start, WalkOptions{GetParam(), 1}), expect.bytes);
    EXPECT_EQ(get_folder_size(expect.start, WalkOptions{GetParam(), 4}), expect.bytes);
}

INSTANTIATE_TEST_SUITE_P(Backends, WalkThreadsTest, ::testing::ValuesIn(backends()),
                         [](const auto& info) { return std::string(backend_name(info.param)); });

#ifdef _WIN32
// Another program puts a new folder in the place of one the walk has listed but not yet opened
// (a game making its cache again): the walk opens only the folder it listed, checked by its file
// ID, so what is now there is not counted in its place.
TEST(WindowsWalk, AFolderReplacedAfterItsListingIsNotCountedInItsPlace) {
    if (!testing::file_ids_tell_entries_apart()) {
        GTEST_SKIP() << "this file system gives no file IDs to tell a new folder by";
    }
    TempDir root("vireska-measure");
    const fs::path sub = root / "Logs" / "sub";
    write_file(sub / "file", 10);
    write_file(sub / "inner" / "small", 100);
    std::uint64_t measured = 0;
    {
        const testing::WindowsListingAnswers answers(sub, [&sub] {
            write_file(sub / "inner.new" / "big", 5000);
            fs::remove_all(sub / "inner");
            fs::rename(sub / "inner.new", sub / "inner");
        });
        measured = get_folder_size(root / "Logs", WalkOptions{FsBackend::windows, 1});
        ASSERT_TRUE(answers.changed()) << "the walk never listed the folder";
    }
    EXPECT_EQ(measured, 10u);
}
#endif

#ifndef _WIN32
TEST(PosixWalk, TwentyThousandLevelsAreCountedWhole) {
    TempDir root("vireska-measure");
    const Expect expect = deep_tree(root / "deep", 20000, false);
    const DescriptorLimit limit(1024);
    EXPECT_EQ(get_folder_size(expect.start, WalkOptions{FsBackend::posix, 0}), expect.bytes);
    remove_deep_tree(expect.start);
}
#endif

}  // namespace

}  // namespace vireska
