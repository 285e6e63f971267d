#include "folders/search/config_text.h"

#include <algorithm>
#include <system_error>

#ifdef _WIN32
#include "folders/sys/handle_windows.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace fs = std::filesystem;

namespace vireska {
namespace {

// Grows by steps, so a small file costs a small buffer whatever the limit.
constexpr std::size_t kFirstStep = 16 * 1024;

// Reads until the end, `max_bytes` or a failure (nullopt) with `read_some(buffer, size)`, which
// gives the bytes read, 0 at the end, or a negative number on failure.
template <class ReadSome>
std::optional<std::string> read_up_to(std::size_t max_bytes, ReadSome read_some) {
    std::string text;
    std::size_t length = 0;
    while (length < max_bytes) {
        if (length == text.size())
            text.resize(std::min(max_bytes, std::max(kFirstStep, 2 * length)));
        const long long got = read_some(text.data() + length, text.size() - length);
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
    text.resize(length);
    return text;
}

}  // namespace

#ifdef _WIN32

std::string read_start_of(const fs::path& file, std::size_t max_bytes) {
    const detail::UniqueHandle handle = detail::open_path(file, FILE_READ_DATA).handle;
    if (!handle) return {};
    // Only a file on a disk: never a pipe, a console or another device, nor a folder.
    BY_HANDLE_FILE_INFORMATION information;
    if (::GetFileType(handle.get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(handle.get(), &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {};
    }
    return read_up_to(max_bytes,
                      [&handle](char* buffer, std::size_t size) -> long long {
                          DWORD got = 0;
                          const DWORD asked =
                              static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
                          if (!::ReadFile(handle.get(), buffer, asked, &got, nullptr)) return -1;
                          return got;
                      })
        .value_or(std::string());
}

#else

std::string read_start_of(const fs::path& file, std::size_t max_bytes) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer, which may never come.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return {};
    struct stat status {};
    std::optional<std::string> text;
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
        text = read_up_to(max_bytes, [descriptor](char* buffer, std::size_t size) -> long long {
            for (;;) {
                const ssize_t got = ::read(descriptor, buffer, size);
                if (got >= 0 || errno != EINTR) return got;
            }
        });
    }
    ::close(descriptor);
    return text.value_or(std::string());
}

#endif

std::optional<fs::path> utf8_path(const std::string& text) {
    try {
        return fs::path(std::u8string(text.begin(), text.end()));
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

}  // namespace vireska
