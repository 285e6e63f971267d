#pragma once

// Internal to the folders library, Windows only: handles opened by path or by name relative to a
// directory handle, as the entry itself, and how the system's answers are read as errors.

#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "folders/sys/file_calls_windows.h"  // and with it <windows.h> and <winternl.h>

namespace vireska::detail {

std::error_code windows_error(DWORD code);
std::error_code status_error(NTSTATUS status);

// An entry that vanished, or is on its way out, between the listing and the open.
bool entry_gone(NTSTATUS status);
// An entry whose deletion waits for handles that others still hold.
bool delete_pending(NTSTATUS status);

// How systems and file systems say that they do not support an information class (FAT,
// network shares, SMBv1, older Windows, Wine).
bool class_refused(DWORD error);

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept { ::CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

// A handle, or the error that kept it from being opened (no handle, no error).
template <class Error>
struct Opened {
    UniqueHandle handle;
    Error error{};
};

// Opens `path`, following links as the system does for any path; for the folder itself only.
// The error is the system's Win32 error.
Opened<DWORD> open_path(const std::filesystem::path& path, ACCESS_MASK access);

// Opens `name`, one name inside the directory `parent`, as itself: a reparse point is opened as
// the reparse point, never through it. `options` are added to the synchronous, backup-intent
// open every walk uses. The error is the system's NTSTATUS.
Opened<NTSTATUS> open_entry(HANDLE parent, std::wstring_view name, ACCESS_MASK access,
                            ULONG options);

}  // namespace vireska::detail
