/*
 * Chooses the table of system calls on each request: the one put in place, or the table of real
 * functions while the pointer is null.
 */
#include "folders/windows_calls.h"

namespace vireska::detail {
namespace {

// Not owned: the table must live until it is replaced.
const WindowsCalls* in_effect = nullptr;

}  // namespace

const WindowsCalls& system_windows_calls() {
    static const WindowsCalls calls{::GetFileInformationByHandleEx, ::GetFileInformationByHandle,
                                    ::SetFileInformationByHandle, ::NtQueryInformationFile,
                                    ::GetFinalPathNameByHandleW};
    return calls;
}

const WindowsCalls& windows_calls() {
    return in_effect != nullptr ? *in_effect : system_windows_calls();
}

void use_windows_calls(const WindowsCalls* calls) {
    in_effect = calls;
}

}  // namespace vireska::detail
