// Posix systems other than Linux: the device is all the kernel tells, and no list of mount
// points is read here, so a directory on the start's device is of an unknown mount and kept.
#include "folders/walk/mount_key_linux.h"

#include <cerrno>

namespace vireska::detail {

int mount_key_of(int fd, MountKey& key, DirIdentity& identity) {
    const int read = identity_of(fd, identity);
    if (read < 0) return read;
    key = MountKey{identity.device, false, 0};
    return 0;
}

int mount_points_below(int, std::vector<DirIdentity>&) {
    return -ENOSYS;
}

}  // namespace vireska::detail
