#pragma once

// What older kernels answer when asked which mount a directory lies on, replayed through the
// emptier's table of kernel calls: statx without a mount id (before 5.8), statx missing (before
// 4.11) or refused by a seccomp profile, and no mount id from file handles either (before
// 2.6.39, or a file system that exports none), where only the mount points tell.

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "folders/walk/mount_calls_linux.h"

#ifndef STATX_MNT_ID
#define STATX_MNT_ID 0x00001000U
#endif

namespace vireska::testing {

enum class Kernel { this_one, no_mount_id_in_statx, statx_missing, statx_refused, no_mount_ids };

inline std::string kernel_name(Kernel kernel) {
    switch (kernel) {
        case Kernel::this_one:
            return "ThisKernel";
        case Kernel::no_mount_id_in_statx:
            return "NoMountIdInStatx";
        case Kernel::statx_missing:
            return "StatxMissing";
        case Kernel::statx_refused:
            return "StatxRefused";
        case Kernel::no_mount_ids:
            return "NoMountIdsAtAll";
    }
    return "Unknown";
}

// Found by GoogleTest through the argument's namespace.
inline void PrintTo(Kernel kernel, std::ostream* out) {
    *out << kernel_name(kernel);
}

namespace answers {

inline int statx_without_mount_id(int dir_fd, const char* path, int flags, unsigned int mask,
                                  struct statx* result) {
    const int status = detail::system_mount_calls().statx(dir_fd, path, flags, mask, result);
    if (status == 0) {
        result->stx_mask &= ~static_cast<unsigned int>(STATX_MNT_ID);
        result->stx_mnt_id = 0;
    }
    return status;
}

template <int error>
int statx_failing(int, const char*, int, unsigned int, struct statx*) {
    errno = error;
    return -1;
}

inline int handles_not_exported(int, const char*, struct file_handle*, int*, int) {
    errno = EOPNOTSUPP;
    return -1;
}

}  // namespace answers

inline const detail::MountCalls* calls_of(Kernel kernel) {
    static const detail::MountCalls no_mount_id{answers::statx_without_mount_id,
                                                detail::system_mount_calls().name_to_handle_at};
    static const detail::MountCalls missing{answers::statx_failing<ENOSYS>,
                                            detail::system_mount_calls().name_to_handle_at};
    static const detail::MountCalls refused{answers::statx_failing<EPERM>,
                                            detail::system_mount_calls().name_to_handle_at};
    static const detail::MountCalls no_ids{answers::statx_failing<EPERM>,
                                           answers::handles_not_exported};
    switch (kernel) {
        case Kernel::this_one:
            return nullptr;
        case Kernel::no_mount_id_in_statx:
            return &no_mount_id;
        case Kernel::statx_missing:
            return &missing;
        case Kernel::statx_refused:
            return &refused;
        case Kernel::no_mount_ids:
            return &no_ids;
    }
    return nullptr;
}

// Puts a table of kernel calls in place for the life of the object.
class KernelCalls {
  public:
    explicit KernelCalls(const detail::MountCalls* calls) { detail::use_mount_calls(calls); }
    explicit KernelCalls(Kernel kernel) : KernelCalls(calls_of(kernel)) {}
    ~KernelCalls() { detail::use_mount_calls(nullptr); }
    KernelCalls(const KernelCalls&) = delete;
    KernelCalls& operator=(const KernelCalls&) = delete;
};

}  // namespace vireska::testing
