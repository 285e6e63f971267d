#include "folders/walk/mount_key_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>

#include "folders/walk/mount_calls_linux.h"

namespace vireska::detail {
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

// The mount id comes from statx where the kernel gives it there (5.8 and later), else from the
// file handle; without either, only the device tells mounts apart (see MountKey).
int mount_key_of(int fd, MountKey& key, DirIdentity& identity) {
    struct statx extended;
    if (mount_calls().statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &extended) == 0) {
        identity = {makedev(extended.stx_dev_major, extended.stx_dev_minor), extended.stx_ino};
        key = MountKey{identity.device, false, 0};
        if ((extended.stx_mask & STATX_MNT_ID) != 0) {
            key.has_mount_id = true;
            key.mount_id = extended.stx_mnt_id;
            return 0;
        }
    } else {
        // Refused (ENOSYS before 4.11, EPERM under some seccomp profiles): the plain answer.
        const int read = identity_of(fd, identity);
        if (read < 0) return read;
        key = MountKey{identity.device, false, 0};
    }
    std::uint64_t mount_id = 0;
    if (mount_id_from_handle(fd, mount_id)) {
        key.has_mount_id = true;
        key.mount_id = mount_id;
    }
    return 0;
}

}  // namespace vireska::detail
