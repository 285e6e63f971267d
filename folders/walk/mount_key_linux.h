#pragma once

// Internal to the folders library: which mounted file system a directory lies on, so that the
// walks never enter another one below the folder. Linux tells mounts apart by their mount id;
// where a kernel gives none, by the mount points /proc/self/mountinfo lists. The device alone
// is never enough: a bind mount of a folder on the same disk shares it.

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "folders/walk/open_directories_posix.h"

namespace vireska::detail {

// Which mounted file system a directory lies on, as far as the kernel tells: the device, and
// the mount id where the kernel gives one (statx since 5.8, file handles since 2.6.39, on file
// systems that export them).
struct MountKey {
    dev_t device = 0;
    bool has_mount_id = false;
    std::uint64_t mount_id = 0;
};

// The mount of the open directory `fd`, and which directory it is; 0, or -errno when
// unreadable.
int mount_key_of(int fd, MountKey& key, DirIdentity& identity);

// The directories mounted on at or below the open directory `start_fd`, by identity, sorted:
// from /proc/self/mountinfo, read once, each mount point there below the start's own path
// looked up. 0, or -errno when any of that fails.
int mount_points_below(int start_fd, std::vector<DirIdentity>& points);

enum class MountAnswer { same, other, unknown };

// The mount a walk keeps to: the start's. Directories below it are told from it by mount id,
// else by the mount points below the start, looked up once, on the first directory that needs
// them, by whichever thread meets it.
class StartMount {
  public:
    StartMount() = default;
    StartMount(const StartMount&) = delete;
    StartMount& operator=(const StartMount&) = delete;

    // Reads the mount of `start_fd`, which stays open, and the caller's, while the walk lasts;
    // 0, or -errno.
    int read(int start_fd, DirIdentity& identity);

    // Whether the directory open at `fd` lies on the start's mount; `identity` is set to which
    // directory it is, and `error` to the errno when the answer is unknown.
    MountAnswer answer(int fd, DirIdentity& identity, int& error) const;

  private:
    int start_fd_ = -1;
    MountKey start_;
    mutable std::once_flag points_read_;
    mutable std::vector<DirIdentity> points_;
    mutable int points_error_ = 0;
};

}  // namespace vireska::detail
