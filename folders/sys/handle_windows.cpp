#include "folders/sys/handle_windows.h"

namespace fs = std::filesystem;

namespace vireska::detail {
namespace {

// The few NTSTATUS values looked at; ntstatus.h does not mix with windows.h.
constexpr auto kObjectNameInvalid = static_cast<NTSTATUS>(0xC0000033L);
constexpr auto kObjectNameNotFound = static_cast<NTSTATUS>(0xC0000034L);
constexpr auto kObjectPathNotFound = static_cast<NTSTATUS>(0xC000003AL);
constexpr auto kDeletePending = static_cast<NTSTATUS>(0xC0000056L);

}  // namespace

std::error_code windows_error(DWORD code) {
    return {static_cast<int>(code), std::system_category()};
}

std::error_code status_error(NTSTATUS status) {
    return windows_error(::RtlNtStatusToDosError(status));
}

bool entry_gone(NTSTATUS status) {
    return status == kObjectNameNotFound || status == kObjectPathNotFound || delete_pending(status);
}

bool delete_pending(NTSTATUS status) {
    return status == kDeletePending;
}

bool class_refused(DWORD error) {
    return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_INVALID_FUNCTION || error == ERROR_INVALID_LEVEL ||
           error == ERROR_CALL_NOT_IMPLEMENTED;
}

Opened<DWORD> open_path(const fs::path& path, ACCESS_MASK access) {
    const HANDLE handle =
        file_calls().create_file(path.c_str(), access | SYNCHRONIZE | FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {nullptr, ::GetLastError()};
    return {UniqueHandle(handle)};
}

Opened<NTSTATUS> open_entry(HANDLE parent, std::wstring_view name, ACCESS_MASK access,
                            ULONG options) {
    if (name.size() * sizeof(wchar_t) > 0xFFFE) return {nullptr, kObjectNameInvalid};
    UNICODE_STRING relative_name;
    relative_name.Buffer = const_cast<wchar_t*>(name.data());
    relative_name.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    relative_name.MaximumLength = relative_name.Length;
    // The name is looked up exactly as listed, inside the directory we hold.
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &relative_name, 0, parent, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    const NTSTATUS status = ::NtCreateFile(
        &handle, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes, &io, nullptr, 0,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
        options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT |
            FILE_OPEN_FOR_BACKUP_INTENT,
        nullptr, 0);
    if (status < 0) return {nullptr, status};
    return {UniqueHandle(handle)};
}

}  // namespace vireska::detail
