#include "folders/walk/check_calls_posix.h"

#include <fcntl.h>
#include <unistd.h>

namespace vireska::detail {
namespace {

const CheckCalls* in_effect = nullptr;

int system_open(const char* path, int flags) {
    return ::open(path, flags);
}

int system_openat(int dir_fd, const char* path, int flags) {
    return ::openat(dir_fd, path, flags);
}

int system_fstat(int fd, struct stat* result) {
    return ::fstat(fd, result);
}

int system_fstatat(int dir_fd, const char* path, struct stat* result, int flags) {
    return ::fstatat(dir_fd, path, result, flags);
}

int system_stat(const char* path, struct stat* result) {
    return ::stat(path, result);
}

ssize_t system_read(int fd, void* buffer, size_t size) {
    return ::read(fd, buffer, size);
}

ssize_t system_readlink(const char* path, char* buffer, size_t size) {
    return ::readlink(path, buffer, size);
}

}  // namespace

const CheckCalls& system_check_calls() {
    static const CheckCalls calls{system_open, system_openat, system_fstat,   system_fstatat,
                                  system_stat, system_read,   system_readlink};
    return calls;
}

const CheckCalls& check_calls() {
    return in_effect != nullptr ? *in_effect : system_check_calls();
}

void use_check_calls(const CheckCalls* calls) {
    in_effect = calls;
}

}  // namespace vireska::detail
