#include "folders/search/config_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "folders/search/read_up_to.h"

namespace fs = std::filesystem;

namespace vireska {

std::string read_start_of(const fs::path& file, std::size_t max_bytes) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer, which may never come.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return {};
    struct stat status {};
    std::optional<std::string> text;
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
        text = detail::read_up_to(max_bytes,
                                  [descriptor](char* buffer, std::size_t size) -> long long {
                                      for (;;) {
                                          const ssize_t got = ::read(descriptor, buffer, size);
                                          if (got >= 0 || errno != EINTR) return got;
                                      }
                                  });
    }
    ::close(descriptor);
    return text.value_or(std::string());
}

}  // namespace vireska
