#pragma once

// Internal to the folders library, Windows only: the file-information calls of the Windows
// backend, gathered in one table. File systems answer them differently (FAT and exFAT refuse
// some information classes, network shares give no file IDs, ReFS gives 128-bit ones, cloud
// folders are full of reparse points that are not links), and Wine answers them all alike, so
// tests put a table of their own in place to make each file system's answers.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winternl.h>

namespace vireska::detail {

struct WindowsCalls {
    decltype(&::GetFileInformationByHandleEx) get_information_ex;
    decltype(&::GetFileInformationByHandle) get_information;
    decltype(&::SetFileInformationByHandle) set_information_ex;
    decltype(&::NtQueryInformationFile) query_information;
    decltype(&::GetFinalPathNameByHandleW) final_path;
};

// The system's own calls.
const WindowsCalls& system_windows_calls();

// The table in effect: the system's unless a test has put another in place.
const WindowsCalls& windows_calls();

// Puts `calls` in place, or the system's again with nullptr. Only while no walk is running.
void use_windows_calls(const WindowsCalls* calls);

}  // namespace vireska::detail
