#pragma once

// Internal to the folders library: the owners of what the POSIX walks open, a descriptor and a
// directory stream, each closed when its owner goes. The pools of open directories
// (open_directories_posix.h) keep their own, counted against their budget.

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

namespace vireska::detail {

// One descriptor; moved, never copied.
class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }

    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

struct CloseDirectoryStream {
    void operator()(DIR* stream) const { ::closedir(stream); }
};
// A directory stream, which closes its descriptor with it.
using DirectoryStream = std::unique_ptr<DIR, CloseDirectoryStream>;

// A stream reading the directory open at `fd`, which then owns the descriptor; null with errno
// set where it cannot be made, `fd` still owning its descriptor.
inline DirectoryStream stream_of(Descriptor& fd) {
    DirectoryStream stream(::fdopendir(fd.get()));
    if (stream != nullptr) fd.release();
    return stream;
}

}  // namespace vireska::detail
