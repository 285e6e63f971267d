#pragma once

// Internal to the folders library: which mounted file system a directory lies on, so that the
// walks never enter another one below the folder. Linux tells mounts apart by their mount id;
// other posix systems have only the device (mount_key_posix.cpp).

#include <sys/types.h>

#include <cstdint>

#include "folders/walk/open_directories_posix.h"

namespace vireska::detail {

// Which mounted file system a directory lies on. The device alone misses a bind mount of a
// folder on the same disk; Linux's mount id does not, and every kernel since 2.6.39 gives one.
struct MountKey {
    dev_t device = 0;
    bool has_mount_id = false;
    std::uint64_t mount_id = 0;

    bool same_mount(const MountKey& other) const {
        if (device != other.device) return false;
        return !(has_mount_id && other.has_mount_id) || mount_id == other.mount_id;
    }
};

// The mount of the open directory `fd`, and which directory it is; 0, or -errno when
// unreadable.
int mount_key_of(int fd, MountKey& key, DirIdentity& identity);

}  // namespace vireska::detail
