#pragma once

// Windows only: file-system profiles. Wine answers the file-information calls the same way
// whatever the disk, much as NTFS does; a profile stands in front of those calls and answers as
// another file system does on real Windows, as its documentation says:
//   fat32       refuses FileAttributeTagInfo, FileIdInfo and POSIX deletion
//   exfat       the same, and lists no "." or "..", no file IDs, and an empty directory's first
//               listing as "file not found"
//   refs        128-bit file IDs in handles and extended listings, whose 64-bit forms collide
//   smb         no file IDs (0), records packed without alignment, SMBv1's refusal of POSIX
//               deletion
//   redirected  file IDs not established (all ones), POSIX deletion not implemented
//   cloud       every file and folder a cloud placeholder or deduplicated file: a reparse point
//               that is no link
// The test programs run once as Wine answers, then once under each profile (CTest sets
// VIRESKA_FS_PROFILE).

#include <string>
#include <string_view>
#include <vector>

namespace vireska::testing {

std::vector<std::string> fs_profile_names();

// Puts the named profile in front of the file-information calls for the rest of the process;
// false for a name that is not a profile.
bool use_fs_profile(std::string_view name);

// Whether the file system answered as gives file IDs that tell a new entry from the one listed
// under the same name (network shares, exFAT and redirected folders give none).
bool file_ids_tell_entries_apart();

}  // namespace vireska::testing
