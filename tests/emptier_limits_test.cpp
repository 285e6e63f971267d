// The emptier's own limits: all its threads within one descriptor budget under any soft limit,
// the measuring walk likewise, every kernel's way of telling mounts apart, and running out of
// memory on a helper thread. Linux: the kernel's answers are replayed through
// folders/walk/mount_calls_linux.h.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "folders/clear_folder.h"
#include "folders/measure.h"
#include "folders/walk/mount_calls_linux.h"
#include "folders/walk/mount_key_linux.h"
#include "support/clear_fixtures.h"
#include "support/descriptor_limit.h"
#include "support/kernel_answers.h"
#include "support/shown_texts.h"
#include "support/temp_dir.h"
#include "support/thread_count.h"
#include "texts/texts.h"

namespace vireska {
namespace {

namespace fs = std::filesystem;
using testing::Canary;
using testing::DescriptorLimit;
using testing::KernelCalls;
using testing::RecordingLog;
using testing::TempDir;

struct Scene {
    TempDir root{"vireska-limits"};
    Canary canary{root / "canary"};
    fs::path folder = root / "Saved Games" / "DCS.openbeta" / "temp";
};

// The start of the folder's error line, up to its reason.
std::string error_start(const fs::path& folder) {
    return testing::shown::kDeleteErrorEn + folder.string() + ": ";
}

// A chain `chain` directories deep ending in `branches` branches `depth` directories deep, a
// file at the bottom of each branch and one on every tenth level of the chain; their bytes.
std::uint64_t make_branched_tree(const fs::path& folder, int chain, int branches, int depth) {
    std::uint64_t bytes = 0;
    fs::path bottom = folder;
    for (int level = 0; level < chain; ++level) {
        bottom /= "c";
        if (level % 10 == 0) {
            testing::write_file(bottom / "chain.log", 7);
            bytes += 7;
        }
    }
    for (int branch = 0; branch < branches; ++branch) {
        fs::path leaf = bottom / ("b" + std::to_string(branch));
        for (int level = 1; level < depth; ++level) leaf /= "d";
        testing::write_file(leaf / "shader.bin", 100);
        bytes += 100;
    }
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// Under a soft limit of descriptors smaller than the tree is deep, with any number of threads.

class UnderADescriptorLimit : public ::testing::TestWithParam<std::tuple<rlim_t, int, unsigned>> {};

TEST_P(UnderADescriptorLimit, ATreeDeeperThanTheLimitIsMeasuredAndEmptiedWhole) {
    const auto [soft_limit, branches, threads] = GetParam();
    Scene scene;
    const std::uint64_t bytes = make_branched_tree(scene.folder, 45, branches, 200);

    RecordingLog log;
    std::uint64_t measured = 0;
    ClearOutcome outcome;
    {
        const DescriptorLimit limit(soft_limit);
        measured = get_folder_size(scene.folder, WalkOptions{FsBackend::posix, threads});
        outcome = clear_folder_contents(scene.folder, log, LANG_EN,
                                        ClearOptions{.threads = threads, .paired_from = 1});
    }

    EXPECT_EQ(measured, bytes);
    EXPECT_EQ(outcome, ClearOutcome::emptied) << (log.lines.size() > 1 ? log.lines[1] : "");
    EXPECT_TRUE(fs::is_empty(scene.folder));
    EXPECT_TRUE(scene.canary.intact());
}

INSTANTIATE_TEST_SUITE_P(Limits, UnderADescriptorLimit,
                         ::testing::Combine(::testing::Values(rlim_t{64}, rlim_t{32}),
                                            ::testing::Values(2, 4),
                                            ::testing::Values(1u, 2u, 4u, 8u)),
                         [](const auto& info) {
                             return "Limit" + std::to_string(std::get<0>(info.param)) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "Branches_" +
                                    std::to_string(std::get<2>(info.param)) + "Threads";
                         });

// ---------------------------------------------------------------------------------------------
// The most descriptors the process holds while emptying, counted from /proc/self/fd each time
// the emptier has just opened a directory (it then asks which mount the directory lies on).

std::size_t open_descriptors() {
    DIR* listing = ::opendir("/proc/self/fd");
    if (listing == nullptr) return 0;
    std::size_t count = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(listing);
    return count - 1;  // the listing's own
}

std::mutex peak_mutex;
std::size_t peak_descriptors = 0;

int counting_statx(int dir_fd, const char* path, int flags, unsigned int mask,
                   struct statx* result) {
    {
        std::lock_guard lock(peak_mutex);
        peak_descriptors = std::max(peak_descriptors, open_descriptors());
    }
    return detail::system_mount_calls().statx(dir_fd, path, flags, mask, result);
}

class PeakDescriptors : public ::testing::TestWithParam<unsigned> {};

TEST_P(PeakDescriptors, StayWithinSixtyFourWhateverTheThreads) {
    const unsigned threads = GetParam();
    Scene scene;
    make_branched_tree(scene.folder, 45, 8, 200);
    peak_descriptors = 0;
    static const detail::MountCalls counting{counting_statx,
                                             detail::system_mount_calls().name_to_handle_at};

    RecordingLog log;
    ClearOutcome outcome;
    {
        const KernelCalls calls(&counting);
        outcome = clear_folder_contents(scene.folder, log, LANG_EN,
                                        ClearOptions{.threads = threads, .paired_from = 16});
    }

    EXPECT_EQ(outcome, ClearOutcome::emptied);
    EXPECT_TRUE(fs::is_empty(scene.folder));
    EXPECT_GT(peak_descriptors, 0u) << "the count was never taken";
    EXPECT_LE(peak_descriptors, 64u);
    RecordProperty("peak_descriptors", static_cast<int>(peak_descriptors));
    std::printf("%u threads: at most %zu descriptors open\n", threads, peak_descriptors);
}

INSTANTIATE_TEST_SUITE_P(Threads, PeakDescriptors, ::testing::Values(1u, 2u, 4u, 8u),
                         [](const auto& info) { return std::to_string(info.param) + "Threads"; });

// Under a lower soft limit, a quarter of it, whatever the threads: the window, Qt and a measuring
// walk beside the emptying keep the rest.
TEST(PeakDescriptorsUnderALowerLimit, StayWithinAQuarterOfIt) {
    constexpr rlim_t kSoftLimit = 128;
    Scene scene;
    make_branched_tree(scene.folder, 45, 8, 200);
    static const detail::MountCalls counting{counting_statx,
                                             detail::system_mount_calls().name_to_handle_at};
    const std::size_t before = open_descriptors();
    peak_descriptors = 0;

    RecordingLog log;
    ClearOutcome outcome;
    {
        const DescriptorLimit limit(kSoftLimit);
        const KernelCalls calls(&counting);
        outcome = clear_folder_contents(scene.folder, log, LANG_EN,
                                        ClearOptions{.threads = 4, .paired_from = 16});
    }

    EXPECT_EQ(outcome, ClearOutcome::emptied);
    ASSERT_GT(peak_descriptors, before) << "the count was never taken";
    // The folder's own descriptor comes on top of its quarter.
    EXPECT_LE(peak_descriptors - before, kSoftLimit / 4 + 1);
    std::printf("under a limit of %u: at most %zu descriptors open beside the %zu before\n",
                static_cast<unsigned>(kSoftLimit), peak_descriptors - before, before);
}

// ---------------------------------------------------------------------------------------------
// Which threads open which directories, seen from the statx the emptier calls on each one it has
// just opened (to ask which mount it lies on). Each such call is slowed, so that a thread with
// nothing to do has time to join.

std::mutex openers_mutex;
std::map<std::string, std::set<std::thread::id>> openers;  // by the directory's name

int recording_statx(int dir_fd, const char* path, int flags, unsigned int mask,
                    struct statx* result) {
    std::error_code error;
    const fs::path opened = fs::read_symlink("/proc/self/fd/" + std::to_string(dir_fd), error);
    {
        std::lock_guard lock(openers_mutex);
        openers[opened.filename().string()].insert(std::this_thread::get_id());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return detail::system_mount_calls().statx(dir_fd, path, flags, mask, result);
}

// The subdirectories of a subdirectory that was handed out are handed out again: those of
// "wide" are opened by more than one thread, whichever thread "wide" went to.
TEST(Sharing, ReachesTheSubdirectoriesOfAHandedOutSubdirectory) {
    Scene scene;
    for (int i = 0; i < 8; ++i) {
        testing::write_file(scene.folder / "top" / "wide" / ("d" + std::to_string(i)) / "a.bin",
                            10);
    }
    testing::write_file(scene.folder / "top" / "narrow" / "b.bin", 10);
    openers.clear();
    static const detail::MountCalls recording{recording_statx,
                                              detail::system_mount_calls().name_to_handle_at};

    RecordingLog log;
    ClearOutcome outcome;
    {
        const KernelCalls calls(&recording);
        outcome = clear_folder_contents(scene.folder, log, LANG_EN, ClearOptions{.threads = 4});
    }

    EXPECT_EQ(outcome, ClearOutcome::emptied);
    EXPECT_TRUE(fs::is_empty(scene.folder));
    std::set<std::thread::id> below_wide;
    for (int i = 0; i < 8; ++i) {
        const auto& threads = openers["d" + std::to_string(i)];
        EXPECT_EQ(threads.size(), 1u) << "d" << i << " opened once";
        below_wide.insert(threads.begin(), threads.end());
    }
    EXPECT_GT(below_wide.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Running out of memory on a helper thread: the folder's one error line, every thread joined.

std::thread::id caller_thread;

int statx_out_of_memory_on_helpers(int dir_fd, const char* path, int flags, unsigned int mask,
                                   struct statx* result) {
    if (std::this_thread::get_id() != caller_thread) throw std::bad_alloc();
    // Slow on the caller, so that the helpers take subdirectories of their own.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return detail::system_mount_calls().statx(dir_fd, path, flags, mask, result);
}

TEST(OutOfMemory, OnAHelperThreadIsTheFolderErrorLineAndLeavesNoThread) {
    if (!testing::threads_of_this_process()) GTEST_SKIP() << "cannot count this process's threads";
    Scene scene;
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"}) {
        testing::write_file(scene.folder / "shaders" / name / "inner" / "cache.bin", 10);
    }
    testing::write_text(scene.folder / "zz.log", "after the subfolder");
    const std::size_t threads_before = *testing::threads_of_this_process();
    caller_thread = std::this_thread::get_id();
    static const detail::MountCalls failing{statx_out_of_memory_on_helpers,
                                            detail::system_mount_calls().name_to_handle_at};

    RecordingLog log;
    ClearOutcome outcome;
    {
        const KernelCalls calls(&failing);
        outcome = clear_folder_contents(scene.folder, log, LANG_EN, ClearOptions{.threads = 4});
    }

    EXPECT_EQ(outcome, ClearOutcome::failed);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[1].rfind(error_start(scene.folder) + std::strerror(ENOMEM) + " [", 0), 0u)
        << log.lines[1];
    EXPECT_EQ(testing::threads_once_joined_ones_are_gone(threads_before), threads_before);
    EXPECT_TRUE(fs::exists(scene.folder / "zz.log")) << "entries after the failure stay";
    EXPECT_TRUE(scene.canary.intact());
}

// ---------------------------------------------------------------------------------------------
// Which mount a directory lies on, as each kernel answers: the mount id from statx where it
// gives one, else from the file handle, else none (and the device alone then tells mounts
// apart).

struct KernelCase {
    const char* name;
    detail::MountCalls calls;
    bool has_mount_id;
    std::uint64_t mount_id;  // when it has one
};

int statx_with_id_41(int fd, const char* path, int flags, unsigned int mask, struct statx* out) {
    const int status = detail::system_mount_calls().statx(fd, path, flags, mask, out);
    out->stx_mask |= STATX_MNT_ID;
    out->stx_mnt_id = 41;
    return status;
}
int handle_with_id_42(int, const char*, struct file_handle*, int* mount_id, int) {
    *mount_id = 42;
    return 0;
}
int handle_too_big_with_id_43(int, const char*, struct file_handle*, int* mount_id, int) {
    *mount_id = 43;
    errno = EOVERFLOW;
    return -1;
}
template <int error>
int handle_failing(int, const char*, struct file_handle*, int*, int) {
    errno = error;
    return -1;
}
int handle_never_asked(int, const char*, struct file_handle*, int* mount_id, int) {
    *mount_id = 99;
    ADD_FAILURE() << "asked for a file handle with a mount id at hand";
    return 0;
}

using testing::answers::statx_failing;
using testing::answers::statx_without_mount_id;

std::vector<KernelCase> kernel_cases() {
    return {
        {"MountIdInStatx", {statx_with_id_41, handle_never_asked}, true, 41},
        {"NoMountIdInStatx", {statx_without_mount_id, handle_with_id_42}, true, 42},
        {"StatxMissing", {statx_failing<ENOSYS>, handle_with_id_42}, true, 42},
        {"StatxRefused", {statx_failing<EPERM>, handle_with_id_42}, true, 42},
        {"HandleTooBigForTheBuffer", {statx_without_mount_id, handle_too_big_with_id_43}, true, 43},
        {"HandlesNotExported", {statx_without_mount_id, handle_failing<EOPNOTSUPP>}, false, 0},
        {"NeitherCall", {statx_failing<ENOSYS>, handle_failing<ENOSYS>}, false, 0},
    };
}

class MountKeyOnEachKernel : public ::testing::TestWithParam<KernelCase> {};

TEST_P(MountKeyOnEachKernel, ComesFromTheBestSourceTheKernelHas) {
    const KernelCase& c = GetParam();
    TempDir directory;
    const int fd = ::open(directory.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat expected;
    ASSERT_EQ(::fstat(fd, &expected), 0);

    detail::MountKey key;
    detail::DirIdentity identity;
    bool read = false;
    {
        const KernelCalls calls(&c.calls);
        read = detail::mount_key_of(fd, key, identity) == 0;
    }
    ::close(fd);

    ASSERT_TRUE(read);
    EXPECT_EQ(identity.device, expected.st_dev);
    EXPECT_EQ(identity.inode, expected.st_ino);
    EXPECT_EQ(key.device, expected.st_dev);
    EXPECT_EQ(key.has_mount_id, c.has_mount_id);
    if (c.has_mount_id) {
        EXPECT_EQ(key.mount_id, c.mount_id);
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, MountKeyOnEachKernel, ::testing::ValuesIn(kernel_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vireska
