// Launchers' settings files are read only when they are regular files, up to a limit, and never
// wait: a FIFO, a device or a folder at their path reads as nothing, at once.
#include "folders/search/config_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/deadline.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vireska {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_text;

// Each byte depends on its position, so text read from a wrong offset shows up as a mismatch, not
// only a wrong length. Index 25 gives 'z' and index 26 starts again at 'a'.
std::string pattern(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
    return text;
}

TEST(SettingsFile, IsReadUpToItsLimit) {
    TempDir root;
    // Sizes sit on both sides of the limit: empty, shorter, exactly equal, one byte over, then
    // files of many kilobytes below and above it.
    const struct {
        std::size_t size;
        std::size_t limit;
    } cases[] = {{0, 100},          {10, 100},         {100, 100}, {101, 100}, {200000, 64 * 1024},
                 {200000, 1 << 20}, {3 << 20, 1 << 20}};
    for (const auto& c : cases) {
        const fs::path file = root / ("file-" + std::to_string(c.size));
        const std::string text = pattern(c.size);
        write_text(file, text);
        // substr clamps its count, so 10 bytes with a limit of 100 are expected whole, while 101
        // bytes lose just the last one.
        EXPECT_EQ(read_start_of(file, c.limit), text.substr(0, c.limit))
            << c.size << " bytes, read up to " << c.limit;
    }
    // A missing file gives the same empty string as an empty one, so the result alone can't tell
    // them apart.
    EXPECT_EQ(read_start_of(root / "missing", 100), "");
}

TEST(SettingsFile, AFolderReadsAsNothing) {
    TempDir root;
    fs::create_directories(root / "libraryfolders.vdf");
    EXPECT_EQ(read_start_of(root / "libraryfolders.vdf", 100), "");
}

#ifdef _WIN32

// A pipe and a device are no files on a disk.
TEST(SettingsFile, APipeOrADeviceReadsAsNothingAtOnce) {
    // The process id keeps the pipe name distinct between test processes running at the same time.
    const std::wstring pipe_name =
        L"\\\\.\\pipe\\vireska-settings-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE pipe = ::CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_OUTBOUND,
                                           PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    for (const fs::path& special : {fs::path(pipe_name), fs::path(L"NUL")}) {
        // The non-empty start value makes the later comparison prove that the call finished and
        // assigned its result.
        std::string text = "not read";
        EXPECT_TRUE(testing::returns_within(
            testing::kReturnsAtOnce, [&] { text = read_start_of(special, 100); },
            [&] { ::DisconnectNamedPipe(pipe); }))
            << special.string();
        EXPECT_EQ(text, "") << special.string();
    }
    ::CloseHandle(pipe);
}

#else

// A FIFO nobody writes to: opening it to read would wait for a writer for ever.
TEST(SettingsFile, AFifoOrADeviceReadsAsNothingAtOnce) {
    TempDir root;
    const fs::path fifo = root / "libraryfolders.vdf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, root / "link-to-fifo.yml");
    // The link checks that the target's type counts, not the link's own. /dev/zero opens without
    // waiting and never ends, so reading it would give 100 zero bytes and fail the text comparison
    // rather than the deadline.
    for (const fs::path& special : {fifo, root / "link-to-fifo.yml", fs::path("/dev/zero")}) {
        std::string text = "not read";
        EXPECT_TRUE(testing::returns_within(
            testing::kReturnsAtOnce, [&] { text = read_start_of(special, 100); },
            [&] {
                // Opening the write end releases a reader stuck in open, and closing it gives that
                // reader end of file. With O_NONBLOCK this open fails at once when there is no
                // reader, hence the check on the descriptor.
                const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0) ::close(writer);
            }))
            << special;
        EXPECT_EQ(text, "") << special;
    }
}

TEST(SettingsFile, ALinkToAFileReadsAsTheFile) {
    TempDir root;
    write_text(root / "real.yml", "game:\n  prefix: ~/p\n");
    fs::create_symlink(root / "real.yml", root / "dcs.yml");
    EXPECT_EQ(read_start_of(root / "dcs.yml", 100), "game:\n  prefix: ~/p\n");
}

#endif

}  // namespace
}  // namespace vireska
