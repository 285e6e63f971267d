/*
 * Routes the statx and name_to_handle_at calls of mount_key_of through a replaceable table of
 * function pointers. The table is kept by address, not copied, so it must outlive its use; the
 * pointer is unsynchronised, so swap it only between walks.
 */
#include "folders/walk/mount_calls_linux.h"

namespace vireska::detail {
namespace {

const MountCalls* in_effect = nullptr;

int system_statx(int dir_fd, const char* path, int flags, unsigned int mask, struct statx* result) {
    return ::statx(dir_fd, path, flags, mask, result);
}

int system_name_to_handle_at(int dir_fd, const char* path, struct file_handle* handle,
                             int* mount_id, int flags) {
    return ::name_to_handle_at(dir_fd, path, handle, mount_id, flags);
}

}  // namespace

const MountCalls& system_mount_calls() {
    static const MountCalls calls{system_statx, system_name_to_handle_at};
    return calls;
}

const MountCalls& mount_calls() {
    return in_effect != nullptr ? *in_effect : system_mount_calls();
}

void use_mount_calls(const MountCalls* calls) {
    in_effect = calls;
}

}  // namespace vireska::detail
