#pragma once

// Internal to the folders library: the posix side of the bounds the walks keep.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>

#include "folders/walk/backends.h"

namespace vireska::detail {

// Opens the folder through links, as the walks do, and checks where it leads. The descriptor,
// or -1 with `failure` set: the system's error, or the refusal to go there.
int open_folder_in_bounds(const std::filesystem::path& folder_path,
                          std::optional<FsFailure>& failure);

// Which mounted file system a directory lies on. The device alone misses a bind mount of a
// folder on the same disk; Linux's mount id does not, and every kernel since 2.6.39 gives one.
struct MountKey {
    dev_t device = 0;
    bool has_mount_id = false;
    std::uint64_t mount_id = 0;

    bool same_mount(const MountKey& other) const;
};

// The mount of the open directory `fd`, with its device and inode; false when unreadable.
bool mount_key_of(int fd, MountKey& key, dev_t& device, ino_t& inode);

}  // namespace vireska::detail
