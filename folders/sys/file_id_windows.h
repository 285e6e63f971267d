#pragma once

// Internal to the folders library, Windows only: what a handle says of the file it holds, and
// which file that is, on whichever file system it lies.
//
// File systems differ here, and this is the one place that knows how (see file_calls_windows.h):
// FAT and exFAT refuse FileAttributeTagInfo and FileIdInfo; ReFS has 128-bit file IDs whose
// 64-bit form need not be unique; network shares may give no file ID at all (0, or all ones).

#include <cstdint>
#include <optional>

#include "folders/sys/file_calls_windows.h"  // and with it <windows.h> and <winternl.h>

namespace vireska::detail {

// A file's ID on its volume: 128 bits where the file system has them (ReFS), else 64 bits.
// 0 and all ones mean that the file system gives none.
struct FileId {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    bool wide = false;  // read as 128 bits

    static FileId narrow(std::uint64_t id) { return {id, 0, false}; }
    static FileId widened(const FILE_ID_128& id);
    bool known() const;
};

enum class Match { same, different, unknown };

// Compares what both sides know: IDs of the same width, or a 128-bit ID that is a 64-bit one
// widened. Unknown where either side gives none or the widths cannot be related.
Match compare(const FileId& a, const FileId& b);

// What an open handle says about the file it holds: its own attributes, reparse tag and ID.
struct HandleInfo {
    DWORD attributes = 0;
    DWORD reparse_tag = 0;
    FileId id;
};
// Reads `info`; the ID is read as wide as `wide_id` asks, to be set beside a listing's ID of
// that width. 0, or the system's error.
DWORD handle_info(HANDLE handle, bool wide_id, HandleInfo& info);

// The ID alone, as handle_info reads it; nullopt when the system fails.
std::optional<FileId> file_id(HANDLE handle, bool wide);

// Which file on which volume a handle holds: the 128-bit ID and the volume's serial number
// from FileIdInfo, else the 64-bit ones. Slow under Wine (see read_id). nullopt when the system
// fails.
struct FileIdentity {
    std::uint64_t volume = 0;
    bool wide_volume = false;
    FileId id;
};
std::optional<FileIdentity> file_identity(HANDLE handle);
Match compare(const FileIdentity& a, const FileIdentity& b);

}  // namespace vireska::detail
