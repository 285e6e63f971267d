// File systems mounted inside a folder: never entered, never emptied, never counted; the folder
// itself may be a mount point. Mounting needs root in a mount namespace of the test's own, which
// in_private_mounts.sh provides; elsewhere these tests skip.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "folders/clear_folder.h"
#include "folders/measure.h"
#include "support/backend_names.h"
#include "support/clear_fixtures.h"
#include "support/kernel_answers.h"
#include "support/shown_texts.h"
#include "support/temp_dir.h"
#include "texts/texts.h"  // the language codes

namespace vireska {
namespace {

namespace fs = std::filesystem;
using testing::Canary;
using testing::RecordingLog;
using testing::TempDir;
using testing::write_file;
using testing::write_text;

// A mount made for one test and taken away again before its folders are removed, so the
// temporary folder's own clean-up cannot reach through it.
class Mount {
  public:
    // A failed mount does not throw. The reason is kept as text, so the test can skip with it
    // through SKIP_UNLESS_MOUNTED.
    Mount(const char* source, const fs::path& target, const char* type, unsigned long flags,
          const char* options)
        : target_(target) {
        // mount() needs an existing target. This also comes before the call so that errno, read
        // right after it, belongs to the mount.
        fs::create_directories(target);
        mounted_ = ::mount(source, target.c_str(), type, flags, options) == 0;
        if (!mounted_) error_ = std::strerror(errno);
    }
    ~Mount() {
        // MNT_DETACH takes the mount out of the tree at once even if something still uses it,
        // where a plain unmount would fail as busy. Nothing is unmounted when the constructor's
        // mount failed.
        if (mounted_) ::umount2(target_.c_str(), MNT_DETACH);
    }
    // A copy would unmount the same target a second time.
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

  private:
    fs::path target_;
    bool mounted_ = false;
    std::string error_;
};

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper function it
// would leave only the helper and the test would go on.
#define SKIP_WITHOUT_PRIVATE_MOUNTS()                                                           \
    if (std::getenv("VIRESKA_PRIVATE_MOUNTS") == nullptr) {                                     \
        GTEST_SKIP() << "needs a mount namespace of its own; run through in_private_mounts.sh"; \
    }

#define SKIP_UNLESS_MOUNTED(mount) \
    if (!(mount).mounted()) GTEST_SKIP() << "cannot mount here: " << (mount).error();

// Lists one level only. A set makes the comparison independent of the order in which the directory
// is listed.
std::set<std::string> names_in(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Member order matters: root is built first because the other two take their paths from it, and it
// is destroyed last. A test declares its mounts after the scene, so they are unmounted before root
// removes its folders. The folder is only a path here; it comes into being when a test writes or
// mounts below it.
struct MountScene {
    TempDir root{"vireska-mounts"};
    Canary canary{root / "canary"};
    fs::path folder = root / "Saved Games" / "DCS.openbeta" / "temp";
};

// Adding a backend here runs the whole suite for it, but only get_folder_size is told which
// backend to use; clear_folder_contents takes none.
const std::vector<FsBackend> kMountAwareBackends = {FsBackend::posix};

class MountsBelowAFolder : public ::testing::TestWithParam<FsBackend> {};

TEST_P(MountsBelowAFolder, AreLeftInPlaceAndNamedWhileTheRestIsEmptied) {
    SKIP_WITHOUT_PRIVATE_MOUNTS();
    MountScene scene;
    write_text(scene.folder / "scratch.tmp", "scratch");
    write_text(scene.folder / "sub" / "inner.tmp", "inner");
    write_text(scene.folder / "z" / "last.tmp", "last");
    const fs::path bound = scene.folder / "sub" / "bound";
    const Mount bind(scene.canary.path().c_str(), bound, nullptr, MS_BIND, nullptr);
    SKIP_UNLESS_MOUNTED(bind);
    const fs::path stick = scene.folder / "stick";
    const Mount tmpfs("vireska-test", stick, "tmpfs", 0, "size=1m");
    SKIP_UNLESS_MOUNTED(tmpfs);
    write_text(stick / "photo.jpg", "on the stick");

    RecordingLog log;
    EXPECT_EQ(clear_folder_contents(scene.folder, log, LANG_EN), ClearOutcome::failed);

    ASSERT_EQ(log.lines.size(), 2u);
    const std::string error_start = testing::shown::kDeleteErrorEn + scene.folder.string() +
                                    ": a mounted file system, left in place [";
    EXPECT_TRUE(log.lines[1] == error_start + bound.string() + "]\n" ||
                log.lines[1] == error_start + stick.string() + "]\n")
        << log.lines[1];
    EXPECT_TRUE(scene.canary.intact());
    EXPECT_EQ(testing::read_text(stick / "photo.jpg"), "on the stick");
    EXPECT_EQ(names_in(scene.folder), (std::set<std::string>{"stick", "sub"}));
    EXPECT_EQ(names_in(scene.folder / "sub"), std::set<std::string>{"bound"});
}

TEST_P(MountsBelowAFolder, AddNothingToItsSize) {
    SKIP_WITHOUT_PRIVATE_MOUNTS();
    MountScene scene;
    write_file(scene.folder / "a.tmp", 100);
    write_file(scene.folder / "sub" / "b.tmp", 20);
    write_file(scene.canary.path() / "big.bin", 5000);
    const Mount bind(scene.canary.path().c_str(), scene.folder / "sub" / "bound", nullptr, MS_BIND,
                     nullptr);
    SKIP_UNLESS_MOUNTED(bind);
    const Mount tmpfs("vireska-test", scene.folder / "stick", "tmpfs", 0, "size=1m");
    SKIP_UNLESS_MOUNTED(tmpfs);
    write_file(scene.folder / "stick" / "photo.jpg", 7000);

    for (const unsigned threads : {1u, 0u}) {
        // 100 + 20 = 120. The 5000 bytes behind the bind mount and the 7000 on the tmpfs must not
        // show up, with one thread or with the automatic number.
        EXPECT_EQ(get_folder_size(scene.folder, WalkOptions{GetParam(), threads}), 120u);
    }
}

// A separate disk mounted as the folder itself is measured and emptied like any folder.
TEST_P(MountsBelowAFolder, AFolderThatIsItselfAMountPointIsMeasuredAndEmptied) {
    SKIP_WITHOUT_PRIVATE_MOUNTS();
    MountScene scene;
    const Mount tmpfs("vireska-test", scene.folder, "tmpfs", 0, "size=1m");
    SKIP_UNLESS_MOUNTED(tmpfs);
    write_file(scene.folder / "a.tmp", 100);
    write_file(scene.folder / "sub" / "deeper" / "b.tmp", 23);

    // 100 + 23 = 123: being a mount point stops the walk only below the starting folder, not at
    // it.
    EXPECT_EQ(get_folder_size(scene.folder, WalkOptions{GetParam(), 0}), 123u);
    RecordingLog log;
    EXPECT_EQ(clear_folder_contents(scene.folder, log, LANG_EN), ClearOutcome::emptied);
    // The folder itself remains, as a mount point in use cannot be removed; only its contents go.
    EXPECT_TRUE(fs::is_empty(scene.folder));
    EXPECT_TRUE(scene.canary.intact());
}

INSTANTIATE_TEST_SUITE_P(Backends, MountsBelowAFolder, ::testing::ValuesIn(kMountAwareBackends),
                         [](const auto& info) { return testing::backend_name(info.param); });

// ---------------------------------------------------------------------------------------------
// A mount point deep below a subfolder, around and far past the levels one thread keeps open,
// with later siblings on the way down: the walk goes on with each of them after the mount.

class DeepMount : public ::testing::TestWithParam<std::tuple<int, unsigned>> {};

TEST_P(DeepMount, StaysWithTheDirectoriesAboveItWhileTheLaterSiblingsGo) {
    SKIP_WITHOUT_PRIVATE_MOUNTS();
    const auto [depth, threads] = GetParam();
    MountScene scene;
    // The mount point is `depth` levels below "sub"; the directories on the way are "d".
    std::vector<fs::path> chain = {scene.folder / "sub"};
    for (int level = 1; level < depth; ++level) chain.push_back(chain.back() / "d");
    const fs::path mount_point = chain.back() / "stick";
    fs::create_directories(mount_point);
    std::vector<fs::path> siblings = {scene.folder / "zz"};
    for (const int level : {1, depth / 2, depth - 2, depth - 1}) {
        siblings.push_back(chain[static_cast<std::size_t>(level)].parent_path() / "zz");
    }
    for (const fs::path& sibling : siblings) write_text(sibling / "later.log", "later");
    write_text(chain[10] / "file.log", "on the way");
    const Mount tmpfs("vireska-test", mount_point, "tmpfs", 0, "size=1m");
    SKIP_UNLESS_MOUNTED(tmpfs);
    write_text(mount_point / "photo.jpg", "on the stick");

    RecordingLog log;
    EXPECT_EQ(clear_folder_contents(scene.folder, log, LANG_EN,
                                    ClearOptions{.threads = threads, .paired_from = 1}),
              ClearOutcome::failed);

    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[1], testing::shown::kDeleteErrorEn + scene.folder.string() +
                                ": a mounted file system, left in place [" + mount_point.string() +
                                "]\n");
    EXPECT_EQ(testing::read_text(mount_point / "photo.jpg"), "on the stick");
    for (const fs::path& sibling : siblings) EXPECT_FALSE(fs::exists(sibling)) << sibling;
    EXPECT_FALSE(fs::exists(chain[10] / "file.log"));
    for (std::size_t level = 0; level + 1 < chain.size(); ++level) {
        EXPECT_EQ(names_in(chain[level]), std::set<std::string>{"d"}) << level;
    }
    EXPECT_EQ(names_in(chain.back()), std::set<std::string>{"stick"});
    EXPECT_TRUE(scene.canary.intact());
}

// Depths 46 to 50 go up one level at a time, so that a mistake of one at the limit shows; 200 lies
// far beyond it. Each runs with one and with two threads, twelve cases in all.
INSTANTIATE_TEST_SUITE_P(Depths, DeepMount,
                         ::testing::Combine(::testing::Values(46, 47, 48, 49, 50, 200),
                                            ::testing::Values(1u, 2u)),
                         [](const auto& info) {
                             // Gives names such as "46Levels_1Threads"; GoogleTest wants test
                             // names made of letters, digits and underscores.
                             return std::to_string(std::get<0>(info.param)) + "Levels_" +
                                    std::to_string(std::get<1>(info.param)) + "Threads";
                         });

// ---------------------------------------------------------------------------------------------
// A bind mount of a folder on the same disk, on kernels that give no mount id through statx:
// the file handle's mount id still tells it apart, and without that the mount points do. The disk
// is a tmpfs of the test's own, so it is the same whatever file system the temporary folder is on.

class BindMountOnAnOlderKernel
    : public ::testing::TestWithParam<std::tuple<testing::Kernel, unsigned>> {};

TEST_P(BindMountOnAnOlderKernel, IsLeftInPlaceAndNamed) {
    SKIP_WITHOUT_PRIVATE_MOUNTS();
    const auto [kernel, threads] = GetParam();
    TempDir root("vireska-kernels");
    const Mount disk("vireska-test", root / "disk", "tmpfs", 0, "size=4m");
    SKIP_UNLESS_MOUNTED(disk);
    const Canary outside(root / "disk" / "outside");
    const fs::path folder = root / "disk" / "Saved Games" / "DCS.openbeta" / "temp";
    write_file(folder / "a.tmp", 100);
    write_file(folder / "sub" / "b.tmp", 20);
    write_file(folder / "sub" / "later" / "c.tmp", 3);
    const fs::path bound = folder / "sub" / "bound";
    const Mount bind(outside.path().c_str(), bound, nullptr, MS_BIND, nullptr);
    SKIP_UNLESS_MOUNTED(bind);

    const testing::KernelCalls calls(kernel);
    EXPECT_EQ(get_folder_size(folder, WalkOptions{FsBackend::posix, threads}), 123u);
    RecordingLog log;
    EXPECT_EQ(clear_folder_contents(folder, log, LANG_EN,
                                    ClearOptions{.threads = threads, .paired_from = 1}),
              ClearOutcome::failed);

    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[1], testing::shown::kDeleteErrorEn + folder.string() +
                                ": a mounted file system, left in place [" + bound.string() +
                                "]\n");
    EXPECT_TRUE(outside.intact());
    EXPECT_EQ(names_in(folder), std::set<std::string>{"sub"});
    EXPECT_EQ(names_in(folder / "sub"), std::set<std::string>{"bound"});
}

INSTANTIATE_TEST_SUITE_P(Kernels, BindMountOnAnOlderKernel,
                         ::testing::Combine(::testing::Values(testing::Kernel::this_one,
                                                              testing::Kernel::no_mount_id_in_statx,
                                                              testing::Kernel::statx_missing,
                                                              testing::Kernel::statx_refused,
                                                              testing::Kernel::no_mount_ids),
                                            ::testing::Values(1u, 2u)),
                         [](const auto& info) {
                             return testing::kernel_name(std::get<0>(info.param)) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "Threads";
                         });

}  // namespace
}  // namespace vireska
