#pragma once

// Internal to the folders library, Linux only: the calls that tell which mount a directory lies
// on, gathered in one table. Kernels answer them differently (no mount id from statx before
// 5.8, statx refused by some container profiles, no mount id at all before 2.6.39), and the
// machine running the tests answers only as itself, so tests put a table of their own in place
// to replay each kernel's answers.

#include <fcntl.h>
#include <sys/stat.h>

namespace vireska::detail {

struct MountCalls {
    int (*statx)(int dir_fd, const char* path, int flags, unsigned int mask, struct statx* result);
    int (*name_to_handle_at)(int dir_fd, const char* path, struct file_handle* handle,
                             int* mount_id, int flags);
};

// The system's own calls.
const MountCalls& system_mount_calls();

// The table in effect: the system's unless a test has put another in place.
const MountCalls& mount_calls();

// Puts `calls` in place, or the system's again with nullptr. Only while no walk is running.
void use_mount_calls(const MountCalls* calls);

}  // namespace vireska::detail
