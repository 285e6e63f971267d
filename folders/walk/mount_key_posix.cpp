// Posix systems other than Linux: only the device tells mounts apart (see MountKey).
#include "folders/walk/mount_key_linux.h"

namespace vireska::detail {

int mount_key_of(int fd, MountKey& key, DirIdentity& identity) {
    const int read = identity_of(fd, identity);
    if (read < 0) return read;
    key = MountKey{identity.device, false, 0};
    return 0;
}

}  // namespace vireska::detail
