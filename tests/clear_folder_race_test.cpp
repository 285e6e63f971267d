// While the folder is emptied, another thread keeps swapping its subdirectories (and
// subdirectories one level further down) for links to a canary outside the folder, and back.
// Whatever interleaving happens, nothing outside the folder may be deleted. The posix backend
// claims this on Linux and macOS, the windows backend on Windows. On POSIX a helper thread
// shares the work: the directories hold enough files that it is still unlinking when a swap
// lands, and "inner" has a sibling, so that the two are removed by different threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "folders/clear_folder.h"
#include "support/clear_fixtures.h"
#include "support/shown_texts.h"
#include "support/temp_dir.h"
#include "texts/texts.h"  // the language codes

#ifdef _WIN32
#include "support/windows_links.h"
#else
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#endif

namespace vireska {
namespace {

namespace fs = std::filesystem;
using testing::Canary;
using testing::RecordingLog;
using testing::TempDir;
using testing::write_text;
namespace shown = testing::shown;

constexpr int kSwappedDirs = 4;  // "top-N", swapped directly in the folder
constexpr int kHoldingDirs = 4;  // "hold-N", whose "inner" is swapped one level down
#ifdef _WIN32
constexpr int kFilesPerDir = 16;
const ClearOptions kSharing{};
#else
const ClearOptions kSharing{.threads = 2};
const int kFilesPerDir = static_cast<int>(2 * kSharing.paired_from);
#endif

void fill(const fs::path& directory) {
    for (int i = 0; i < kFilesPerDir; ++i) {
        write_text(directory / ("f" + std::to_string(i)), "x");
    }
}

void build_round(const fs::path& folder) {
    for (int d = 0; d < kSwappedDirs; ++d) {
        fill(folder / ("top-" + std::to_string(d)));
        fill(folder / ("top-" + std::to_string(d)) / "nested");
    }
    for (int d = 0; d < kHoldingDirs; ++d) {
        fill(folder / ("hold-" + std::to_string(d)));
        fill(folder / ("hold-" + std::to_string(d)) / "inner");
        fill(folder / ("hold-" + std::to_string(d)) / "beside");
    }
}

// Empties `folder` for `rounds` rounds while a swapper, made by `make_swapper`
// once the round's tree is built, runs beside each one.
// Nothing outside may go; each round ends emptied or with an error line, and whatever the
// swapping put back or left behind goes cleanly after it.
template <class MakeSwapper>
void empty_while_swapping(const fs::path& folder, const fs::path& parked, const Canary& canary,
                          MakeSwapper make_swapper, int rounds) {
    int emptied = 0;
    int failed = 0;
    std::string first_error;
    for (int round = 0; round < rounds; ++round) {
        build_round(folder);

        std::atomic<bool> stop{false};
        auto swapper = make_swapper();
        std::thread swapping([&] { swapper.run(stop); });
        RecordingLog log;
        const ClearOutcome outcome = clear_folder_contents(folder, log, LANG_EN, kSharing);
        stop = true;
        swapping.join();

        ASSERT_TRUE(canary.intact()) << "round " << round;
        ASSERT_EQ(log.lines.size(), 2u);
        EXPECT_NE(outcome, ClearOutcome::missing);
        EXPECT_EQ(log.lines[0], shown::kDeletingEn + folder.string() + "...\n");
        if (outcome == ClearOutcome::emptied) {
            EXPECT_EQ(log.lines[1], shown::kDeleteCompleteEn + folder.string() + "\n");
        } else {
            // Which entry changed first, and how, depends on the interleaving.
            EXPECT_TRUE(log.lines[1].starts_with(shown::kDeleteErrorEn + folder.string() + ": "))
                << log.lines[1];
        }
        (outcome == ClearOutcome::emptied ? emptied : failed) += 1;
        if (outcome == ClearOutcome::failed && first_error.empty()) first_error = log.lines[1];

        RecordingLog settle;
        ASSERT_EQ(clear_folder_contents(folder, settle, LANG_EN), ClearOutcome::emptied)
            << settle.lines.back();
        ASSERT_TRUE(fs::is_empty(folder));
        ASSERT_TRUE(canary.intact());
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(parked)) fs::remove_all(entry, ignored);
    }
    // Not an assertion on timing: just what the rounds met, shown when the test is run by hand.
    std::printf("rounds emptied at once: %d, stopped by a changing entry: %d\n%s", emptied, failed,
                first_error.c_str());
}

#ifndef _WIN32
constexpr int kRounds = 300;

// Moves a real directory out of the way (into `parked`, outside the folder and the canary),
// puts a link to the canary under its name, then restores it. All of it goes through
// descriptors opened without following links, so the swapper itself can never be led into the
// canary by a link it made.
class Swapper {
  public:
    Swapper(const fs::path& folder, const fs::path& parked, const fs::path& canary)
        : folder_(folder), parked_(parked), canary_(canary.string()) {}

    void run(const std::atomic<bool>& stop) {
        const int parked_fd = ::open(parked_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parked_fd < 0) return;
        for (unsigned step = 0; !stop.load(); ++step) {
            const int folder_fd =
                ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (folder_fd < 0) break;
            const int d = static_cast<int>(step % kSwappedDirs);
            swap_and_back(folder_fd, "top-" + std::to_string(d), parked_fd,
                          "parked-top-" + std::to_string(d));
            const std::string holder = "hold-" + std::to_string(step % kHoldingDirs);
            const int holder_fd = ::openat(folder_fd, holder.c_str(),
                                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (holder_fd >= 0) {
                swap_and_back(holder_fd, "inner", parked_fd, "parked-" + holder);
                ::close(holder_fd);
            }
            ::close(folder_fd);
        }
        ::close(parked_fd);
    }

  private:
    void swap_and_back(int dir_fd, const std::string& name, int parked_fd,
                       const std::string& parked_name) {
        if (::renameat(dir_fd, name.c_str(), parked_fd, parked_name.c_str()) != 0) return;
        ::symlinkat(canary_.c_str(), dir_fd, name.c_str());
        std::this_thread::yield();
        ::unlinkat(dir_fd, name.c_str(), 0);  // the link, if the emptying left it
        ::renameat(parked_fd, parked_name.c_str(), dir_fd, name.c_str());
    }

    fs::path folder_;
    fs::path parked_;
    std::string canary_;
};

TEST(ClearFolderRace, SwappingSubdirectoriesForLinksNeverReachesOutside) {
    TempDir root("vireska-race");
    const Canary canary(root / "canary");
    const fs::path folder = root / "Saved Games" / "DCS.openbeta" / "temp";
    const fs::path parked = root / "parked";
    fs::create_directories(parked);

    const auto make_swapper = [&] { return Swapper(folder, parked, canary.path()); };
    empty_while_swapping(folder, parked, canary, make_swapper, kRounds);
}

#else
constexpr int kRounds = 100;

// One directory that is swapped: its name in the folder, and where it waits meanwhile.
struct Swap {
    fs::path name;
    fs::path parked;
    std::string host_name;  // the same two on the host, under Wine
    std::string host_parked;
};

// Moves a real directory out of the way (into `parked`, outside the folder and the canary),
// puts a link to the canary under its name, then restores it. On Windows the link is a
// junction; under Wine, which cannot make one, it is a host symbolic link, and all three moves
// are the host's own system calls, so none of them passes through Wine.
class Swapper {
  public:
    Swapper(const fs::path& folder, const fs::path& parked, const fs::path& canary, bool on_host)
        : canary_(canary), host_canary_(host_or_empty(canary)), on_host_(on_host) {
        for (int d = 0; d < kSwappedDirs; ++d) {
            add(folder / ("top-" + std::to_string(d)),
                parked / ("parked-top-" + std::to_string(d)));
        }
        for (int d = 0; d < kHoldingDirs; ++d) {
            const std::string holder = "hold-" + std::to_string(d);
            add(folder / holder / "inner", parked / ("parked-" + holder));
        }
    }

    void run(const std::atomic<bool>& stop) {
        for (unsigned step = 0; !stop.load(); ++step) {
            swap_and_back(swaps_[step % kSwappedDirs]);
            swap_and_back(swaps_[kSwappedDirs + step % kHoldingDirs]);
        }
    }

  private:
    static std::string host_or_empty(const fs::path& path) {
        return testing::host_path(path).value_or(std::string());
    }

    void add(const fs::path& name, const fs::path& parked) {
        swaps_.push_back({name, parked, host_or_empty(name), host_or_empty(parked)});
    }

    void swap_and_back(const Swap& swap) {
        if (on_host_) {
            if (testing::host_rename(swap.host_name, swap.host_parked) != 0) return;
            testing::host_symlink(host_canary_, swap.host_name);
            std::this_thread::yield();
            testing::host_unlink(swap.host_name);  // the link, if the emptying left it
            testing::host_rename(swap.host_parked, swap.host_name);
        } else {
            if (!::MoveFileExW(swap.name.c_str(), swap.parked.c_str(), 0)) return;
            testing::make_junction(swap.name, canary_);
            std::this_thread::yield();
            ::RemoveDirectoryW(swap.name.c_str());  // the junction itself, if still there
            ::MoveFileExW(swap.parked.c_str(), swap.name.c_str(), 0);
        }
    }

    fs::path canary_;
    std::string host_canary_;
    bool on_host_;
    std::vector<Swap> swaps_;
};

// Junctions where the system makes them, else host links under Wine.
std::optional<bool> swaps_on_host(const fs::path& root, const fs::path& canary) {
    const fs::path probe = root / "probe";
    if (testing::make_junction(probe, canary) == 0) {
        ::RemoveDirectoryW(probe.c_str());
        return false;
    }
    if (testing::make_host_link(probe, canary)) {
        testing::host_unlink(*testing::host_path(probe));
        return true;
    }
    return std::nullopt;
}

TEST(ClearFolderRace, SwappingSubdirectoriesForLinksNeverReachesOutside) {
    TempDir root("vireska-race");
    const Canary canary(root / "canary");
    const fs::path folder = root / "Saved Games" / "DCS.openbeta" / "temp";
    const fs::path parked = root / "parked";
    fs::create_directories(parked);
    const std::optional<bool> on_host = swaps_on_host(root.path(), canary.path());
    if (!on_host) GTEST_SKIP() << "this system can make neither junctions nor host links";

    const auto make_swapper = [&] { return Swapper(folder, parked, canary.path(), *on_host); };
    empty_while_swapping(folder, parked, canary, make_swapper, kRounds);
}

#endif

}  // namespace
}  // namespace vireska
