#pragma once

// Windows only: the links tests put in their folders. Junctions as the shell's mklink /J makes
// them, which needs no privilege on Windows. Wine makes neither junctions nor Windows symbolic
// links, but shows a symbolic link made by the host as a reparse point; under Wine on x86-64
// the host's own system calls make, remove and rename such links, from any thread, bypassing
// Wine altogether.

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

namespace vireska::testing {

// Makes `junction` a directory junction to `target`; 0 on success, else the system's error.
DWORD make_junction(const std::filesystem::path& junction, const std::filesystem::path& target);

bool running_under_wine();

// The host's name for a Windows path; nothing outside Wine.
std::optional<std::string> host_path(const std::filesystem::path& path);

// The host's symlink, unlink and rename system calls on host paths: 0, or minus the host's
// errno; -1 where there is no host to ask.
long host_symlink(const std::string& target, const std::string& link);
long host_unlink(const std::string& path);
long host_rename(const std::string& from, const std::string& to);

// A host symbolic link at `link` to `target`, which Wine shows as a reparse point; false
// anywhere but under Wine on x86-64.
bool make_host_link(const std::filesystem::path& link, const std::filesystem::path& target);

}  // namespace vireska::testing
