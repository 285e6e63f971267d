// Where a folder leads, decided on what was opened: device and inode of the opened folder
// against those of the base folder and everything above it, never on path text, so ".", "..",
// chains of links and bind mounts are all seen through, and the descriptor that passed the
// check is the one the walk then uses.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/sysmacros.h>
#endif

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "folders/folder_info.h"
#include "folders/walk/boundary.h"
#include "folders/walk/boundary_posix.h"
#include "folders/walk/mount_calls_linux.h"

namespace fs = std::filesystem;

namespace vireska::detail {
namespace {

// Walking upwards needs no read right on the directories passed; O_PATH asks for none.
#ifdef O_PATH
constexpr int kUpwardFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kUpwardFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

struct Identity {
    dev_t device;
    ino_t inode;
    bool operator==(const Identity&) const = default;
};

bool identity_of(int fd, Identity& identity) {
    struct stat status;
    if (::fstat(fd, &status) != 0) return false;
    identity = {status.st_dev, status.st_ino};
    return true;
}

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
std::vector<Identity> chain_upwards(int fd) {
    std::vector<Identity> chain;
    Identity current;
    if (!identity_of(fd, current)) return chain;
    chain.push_back(current);
    int here = ::openat(fd, "..", kUpwardFlags);
    while (here >= 0) {
        Identity parent;
        if (!identity_of(here, parent) || parent == chain.back()) break;  // the root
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
std::vector<Identity> holders_of(int base_fd, const fs::path& base_path) {
    std::vector<Identity> holders = chain_upwards(base_fd);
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

    const std::vector<Identity> folder_chain = chain_upwards(folder_fd);
    if (folder_chain.empty()) return std::nullopt;
    const std::vector<Identity> holders = holders_of(base.get(), base_path);
    if (std::find(holders.begin(), holders.end(), folder_chain.front()) != holders.end()) {
        return OutOfBounds::holds_base;
    }

    // Inside the base folder, the way in must be one of the five real folders. (A folder of
    // another name has no base folder, only a parent.)
    if (!is_folder_to_clear(folder_path.filename().string())) return std::nullopt;
    Identity base_identity;
    if (!identity_of(base.get(), base_identity)) return std::nullopt;
    const auto at_base = std::find(folder_chain.begin(), folder_chain.end(), base_identity);
    if (at_base == folder_chain.end() || at_base == folder_chain.begin()) return std::nullopt;
    const Identity way_in = *(at_base - 1);
    for (const std::string_view name : FOLDER_NAMES) {
        struct stat status;
        const std::string entry(name);
        if (::fstatat(base.get(), entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(status.st_mode) && Identity{status.st_dev, status.st_ino} == way_in) {
            return std::nullopt;
        }
    }
    return OutOfBounds::other_base_child;
}

}  // namespace

int open_folder_in_bounds(const fs::path& folder_path, std::optional<FsFailure>& failure) {
    // The folder itself may be a link to a directory elsewhere; nothing below it is followed.
    Descriptor folder(::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        failure = FsFailure{{errno, std::system_category()}, folder_path};
        return -1;
    }
    if (const auto out = bounds_of(folder.get(), folder_path)) {
        failure =
            out_of_bounds_failure(*out, folder_path, resolved_path(folder.get(), folder_path));
        return -1;
    }
    return folder.release();
}

std::optional<FsFailure> check_folder_in_bounds(const fs::path& folder_path) {
    std::optional<FsFailure> failure;
    const int fd = open_folder_in_bounds(folder_path, failure);
    if (fd >= 0) ::close(fd);
    return failure;
}

bool MountKey::same_mount(const MountKey& other) const {
    if (device != other.device) return false;
    return !(has_mount_id && other.has_mount_id) || mount_id == other.mount_id;
}

#ifdef __linux__
namespace {

#ifndef STATX_MNT_ID
#define STATX_MNT_ID 0x00001000U  // headers older than the kernels that answer it
#endif

// The mount id from the directory's file handle, given since 2.6.39 by every file system that
// can export handles. A handle too big for the buffer still comes with the id.
bool mount_id_from_handle(int fd, std::uint64_t& mount_id) {
    alignas(struct file_handle) unsigned char buffer[sizeof(struct file_handle) + MAX_HANDLE_SZ];
    auto* const handle = reinterpret_cast<struct file_handle*>(buffer);
    handle->handle_bytes = MAX_HANDLE_SZ;
    int id = 0;
    if (mount_calls().name_to_handle_at(fd, "", handle, &id, AT_EMPTY_PATH) != 0 &&
        errno != EOVERFLOW) {
        return false;
    }
    mount_id = static_cast<unsigned int>(id);
    return true;
}

}  // namespace
#endif

// The mount id comes from statx where the kernel gives it there (5.8 and later), else from the
// file handle; without either, only the device tells mounts apart (see MountKey).
bool mount_key_of(int fd, MountKey& key, dev_t& device, ino_t& inode) {
#ifdef __linux__
    struct statx extended;
    if (mount_calls().statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &extended) == 0) {
        device = makedev(extended.stx_dev_major, extended.stx_dev_minor);
        inode = extended.stx_ino;
        key = MountKey{device, false, 0};
        if ((extended.stx_mask & STATX_MNT_ID) != 0) {
            key.has_mount_id = true;
            key.mount_id = extended.stx_mnt_id;
            return true;
        }
    } else {
        // Refused (ENOSYS before 4.11, EPERM under some seccomp profiles): the plain answer.
        struct stat status;
        if (::fstat(fd, &status) != 0) return false;
        device = status.st_dev;
        inode = status.st_ino;
        key = MountKey{status.st_dev, false, 0};
    }
    std::uint64_t mount_id = 0;
    if (mount_id_from_handle(fd, mount_id)) {
        key.has_mount_id = true;
        key.mount_id = mount_id;
    }
    return true;
#else
    struct stat status;
    if (::fstat(fd, &status) != 0) return false;
    device = status.st_dev;
    inode = status.st_ino;
    key = MountKey{status.st_dev, false, 0};
    return true;
#endif
}

}  // namespace vireska::detail
