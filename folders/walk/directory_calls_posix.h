#pragma once

// Internal to the folders library, posix: the call both walks read directories with. File
// systems differ in what it gives (XFS made without ftype, some network and FUSE file systems
// give no entry types, DT_UNKNOWN for every entry) and the machine running the tests answers
// only as its own, so tests put a call of their own in place to replay such a file system, or
// to change a directory at a chosen moment of a walk.

#include <dirent.h>

namespace vireska::detail {

struct DirectoryCalls {
    dirent* (*readdir)(DIR* stream);
};

// The system's own calls.
const DirectoryCalls& system_directory_calls();

// The table in effect: the system's unless a test has put another in place.
const DirectoryCalls& directory_calls();

// Puts `calls` in place, or the system's again with nullptr. Only while no walk is running.
void use_directory_calls(const DirectoryCalls* calls);

}  // namespace vireska::detail
