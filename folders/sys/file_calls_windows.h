#pragma once

// Internal to the folders library, Windows only: the file-information calls of the Windows
// backend, gathered in one table. File systems answer them differently (FAT and exFAT refuse
// some information classes, network shares give no file IDs, ReFS gives 128-bit ones, cloud
// folders are full of reparse points that are not links), and Wine answers them all alike, so
// tests put a table of their own in place to make each file system's answers.

#include <windows.h>
#include <winternl.h>

namespace vireska::detail {

struct FileCalls {
    decltype(&::GetFileInformationByHandleEx) get_information_ex;
    decltype(&::GetFileInformationByHandle) get_information;
    decltype(&::SetFileInformationByHandle) set_information_ex;
    decltype(&::NtQueryInformationFile) query_information;
    decltype(&::GetFinalPathNameByHandleW) final_path;
    decltype(&::CreateFileW) create_file;  // the folder itself and the paths it is judged by
};

// The system's own calls.
const FileCalls& system_file_calls();

// The table in effect: the system's unless a test has put another in place.
const FileCalls& file_calls();

// Puts `calls` in place, or the system's again with nullptr. Only while no walk is running.
void use_file_calls(const FileCalls* calls);

}  // namespace vireska::detail
