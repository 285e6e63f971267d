#include "folders/sys/file_calls_windows.h"

namespace vireska::detail {
namespace {

const FileCalls* in_effect = nullptr;

}  // namespace

const FileCalls& system_file_calls() {
    static const FileCalls calls{::GetFileInformationByHandleEx, ::GetFileInformationByHandle,
                                 ::SetFileInformationByHandle,   ::NtQueryInformationFile,
                                 ::GetFinalPathNameByHandleW,    ::CreateFileW};
    return calls;
}

const FileCalls& file_calls() {
    return in_effect != nullptr ? *in_effect : system_file_calls();
}

void use_file_calls(const FileCalls* calls) {
    in_effect = calls;
}

}  // namespace vireska::detail
