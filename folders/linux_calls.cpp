/*
 * Routes two Linux system calls through a replaceable table: linux_calls() hands out the table
 * last set, or the system's own when none is set.
 */
#include "folders/linux_calls.h"

#ifdef __linux__

namespace vireska::detail {
namespace {

const LinuxCalls* in_effect = nullptr;

int system_statx(int dir_fd, const char* path, int flags, unsigned int mask, struct statx* result) {
    return ::statx(dir_fd, path, flags, mask, result);
}

int system_name_to_handle_at(int dir_fd, const char* path, struct file_handle* handle,
                             int* mount_id, int flags) {
    return ::name_to_handle_at(dir_fd, path, handle, mount_id, flags);
}

}  // namespace

const LinuxCalls& system_linux_calls() {
    static const LinuxCalls calls{system_statx, system_name_to_handle_at};
    return calls;
}

const LinuxCalls& linux_calls() {
    return in_effect != nullptr ? *in_effect : system_linux_calls();
}

// Keeps only the pointer, so the table must outlive its use; null brings back the system's calls.
void use_linux_calls(const LinuxCalls* calls) {
    in_effect = calls;
}

}  // namespace vireska::detail

#endif
