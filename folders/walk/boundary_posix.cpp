// Where a folder leads, decided on what was opened: device and inode of the opened folder
// against those of the base folder and everything above it, never on path text, so ".", "..",
// chains of links and bind mounts are all seen through, and the descriptor that passed the
// check is the one the walk then uses.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "folders/folder_info.h"
#include "folders/walk/boundary.h"
#include "folders/walk/boundary_posix.h"
#include "folders/walk/open_directories_posix.h"

namespace fs = std::filesystem;

namespace vireska::detail {
namespace {

// Walking upwards needs no read right on the directories passed; O_PATH asks for none.
#ifdef O_PATH
constexpr int kUpwardFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kUpwardFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// The directory and everything above it, up to the root, through "..".
std::vector<DirIdentity> chain_upwards(int fd) {
    std::vector<DirIdentity> chain;
    DirIdentity current;
    if (identity_of(fd, current) != 0) return chain;
    chain.push_back(current);
    int here = ::openat(fd, "..", kUpwardFlags);
    while (here >= 0) {
        DirIdentity parent;
        if (identity_of(here, parent) != 0 || parent == chain.back()) break;  // the root
        chain.push_back(parent);
        const int up = ::openat(here, "..", kUpwardFlags);
        ::close(here);
        here = up;
    }
    if (here >= 0) ::close(here);
    return chain;
}

// Everything that holds the base folder: the folders above it as the walk up finds them, and
// the folders its path names (which differ when a link lies on that path, such as a "Saved
// Games" that is a link to another disk).
std::vector<DirIdentity> holders_of(int base_fd, const fs::path& base_path) {
    std::vector<DirIdentity> holders = chain_upwards(base_fd);
    std::error_code error;
    const fs::path absolute = fs::absolute(base_path, error);
    if (error) return holders;
    for (fs::path prefix = absolute.parent_path();; prefix = prefix.parent_path()) {
        struct stat status;
        if (::stat(prefix.c_str(), &status) == 0) holders.push_back({status.st_dev, status.st_ino});
        if (prefix == prefix.parent_path()) break;
    }
    return holders;
}

fs::path resolved_path(int fd, const fs::path& folder_path) {
    std::error_code error;
    const fs::path through_proc =
        fs::read_symlink(fs::path("/proc/self/fd") / std::to_string(fd), error);
    if (!error) return through_proc;
    const fs::path canonical = fs::canonical(folder_path, error);
    return error ? folder_path : canonical;
}

// Why the opened folder is out of bounds, if it is.
std::optional<OutOfBounds> bounds_of(int folder_fd, const fs::path& folder_path) {
    const fs::path base_path = folder_path.parent_path();
    Descriptor base(::open(base_path.c_str(), kUpwardFlags));
    if (base.get() < 0) return std::nullopt;  // the folder was reached; its base is no danger

    const std::vector<DirIdentity> folder_chain = chain_upwards(folder_fd);
    if (folder_chain.empty()) return std::nullopt;
    const std::vector<DirIdentity> holders = holders_of(base.get(), base_path);
    if (std::find(holders.begin(), holders.end(), folder_chain.front()) != holders.end()) {
        return OutOfBounds::holds_base;
    }

    // Inside the base folder, the way in must be one of the five real folders. (A folder of
    // another name has no base folder, only a parent.)
    if (!is_folder_to_clear(folder_path.filename().string())) return std::nullopt;
    DirIdentity base_identity;
    if (identity_of(base.get(), base_identity) != 0) return std::nullopt;
    const auto at_base = std::find(folder_chain.begin(), folder_chain.end(), base_identity);
    if (at_base == folder_chain.end() || at_base == folder_chain.begin()) return std::nullopt;
    const DirIdentity way_in = *(at_base - 1);
    for (const std::string_view name : FOLDER_NAMES) {
        struct stat status;
        const std::string entry(name);
        if (::fstatat(base.get(), entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(status.st_mode) && DirIdentity{status.st_dev, status.st_ino} == way_in) {
            return std::nullopt;
        }
    }
    return OutOfBounds::other_base_child;
}

}  // namespace

FolderInBounds open_folder_in_bounds(const fs::path& folder_path) {
    // The folder itself may be a link to a directory elsewhere; nothing below it is followed.
    Descriptor folder(::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return {-1, FsFailure{system_error_code(errno), folder_path}};
    if (const auto out = bounds_of(folder.get(), folder_path)) {
        return {-1,
                out_of_bounds_failure(*out, folder_path, resolved_path(folder.get(), folder_path))};
    }
    return {folder.release()};
}

std::optional<FsFailure> check_folder_in_bounds(const fs::path& folder_path) {
    FolderInBounds folder = open_folder_in_bounds(folder_path);
    if (folder.fd >= 0) ::close(folder.fd);
    return std::move(folder.failure);
}

}  // namespace vireska::detail
