#pragma once

// Internal to the folders library, posix: the calls the emptier decides with, gathered in one
// table. Where the folder leads, whether a directory is another mount and whether a directory
// opened again is the one that was left all rest on them, and a failure of any of them must end
// the decision as a refusal. The machine running the tests rarely fails them, so tests put a
// table of their own in place to fail each call in turn.

#include <sys/stat.h>
#include <sys/types.h>

namespace vireska::detail {

struct CheckCalls {
    int (*open)(const char* path, int flags);
    int (*openat)(int dir_fd, const char* path, int flags);
    int (*fstat)(int fd, struct stat* result);
    int (*fstatat)(int dir_fd, const char* path, struct stat* result, int flags);
    int (*stat)(const char* path, struct stat* result);
    ssize_t (*read)(int fd, void* buffer, size_t size);
    ssize_t (*readlink)(const char* path, char* buffer, size_t size);
};

// The system's own calls.
const CheckCalls& system_check_calls();

// The table in effect: the system's unless a test has put another in place.
const CheckCalls& check_calls();

// Puts `calls` in place, or the system's again with nullptr. Only while no walk is running.
void use_check_calls(const CheckCalls* calls);

}  // namespace vireska::detail
