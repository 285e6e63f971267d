#include "folders/sys/file_id_windows.h"

#include <cstring>

#include "folders/sys/handle_windows.h"

namespace vireska::detail {
namespace {

// FILE_INTERNAL_INFORMATION's class, which winternl.h does not declare.
constexpr auto kFileInternalInformation = static_cast<FILE_INFORMATION_CLASS>(6);

constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};

// The attributes and reparse tag; FAT and exFAT refuse the tag class, and have no reparse
// points, so their basic attributes say everything. 0, or the system's error.
DWORD read_attributes(HANDLE handle, HandleInfo& info) {
    const FileCalls& calls = file_calls();
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (calls.get_information_ex(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
        info.attributes = tag.FileAttributes;
        info.reparse_tag = tag.ReparseTag;
        return 0;
    }
    if (const DWORD error = ::GetLastError(); !class_refused(error)) return error;
    FILE_BASIC_INFO basic;
    if (!calls.get_information_ex(handle, FileBasicInfo, &basic, sizeof basic)) {
        return ::GetLastError();
    }
    info.attributes = basic.FileAttributes;
    return 0;
}

// The file's ID at the width asked for. 128 bits come from FileIdInfo, which also reads the
// volume's serial number (under Wine that costs some 400 times what the 64-bit ID does), so
// they are asked for only to set beside 128-bit IDs from a listing. Where FileIdInfo is refused
// the 64-bit ID stands in; an ID that cannot be asked for at all is unknown, which is no failure.
// 0, or the system's error.
DWORD read_id(HANDLE handle, bool wide, FileId& id) {
    const FileCalls& calls = file_calls();
    if (wide) {
        FILE_ID_INFO info;
        if (calls.get_information_ex(handle, FileIdInfo, &info, sizeof info)) {
            id = FileId::widened(info.FileId);
            return 0;
        }
        if (const DWORD error = ::GetLastError(); !class_refused(error)) return error;
    }
    LARGE_INTEGER internal;  // FILE_INTERNAL_INFORMATION
    IO_STATUS_BLOCK io{};
    const NTSTATUS status =
        calls.query_information(handle, &io, &internal, sizeof internal, kFileInternalInformation);
    if (status >= 0) {
        id = FileId::narrow(static_cast<std::uint64_t>(internal.QuadPart));
        return 0;
    }
    const DWORD error = ::RtlNtStatusToDosError(status);
    return class_refused(error) ? 0 : error;
}

bool ids_equal(const FileId& a, const FileId& b) {
    return a.low == b.low && a.high == b.high;
}

}  // namespace

FileId FileId::widened(const FILE_ID_128& id) {
    FileId result;
    std::memcpy(&result.low, id.Identifier, 8);
    std::memcpy(&result.high, id.Identifier + 8, 8);
    result.wide = true;
    return result;
}

bool FileId::known() const {
    const bool none = low == 0 && high == 0;
    const bool unset = low == kAllOnes && (high == kAllOnes || high == 0);
    return !none && !unset;
}

Match compare(const FileId& a, const FileId& b) {
    if (!a.known() || !b.known()) return Match::unknown;
    if (a.wide != b.wide) {
        // A 128-bit ID relates to a 64-bit one only when it is that one widened.
        const FileId& wide = a.wide ? a : b;
        if (wide.high != 0) return Match::unknown;
    }
    return ids_equal(a, b) ? Match::same : Match::different;
}

DWORD handle_info(HANDLE handle, bool wide_id, HandleInfo& info) {
    if (const DWORD error = read_attributes(handle, info)) return error;
    return read_id(handle, wide_id, info.id);
}

std::optional<FileId> file_id(HANDLE handle, bool wide) {
    FileId id;
    if (read_id(handle, wide, id) != 0) return std::nullopt;
    return id;
}

std::optional<FileIdentity> file_identity(HANDLE handle) {
    const FileCalls& calls = file_calls();
    FILE_ID_INFO wide;
    if (calls.get_information_ex(handle, FileIdInfo, &wide, sizeof wide)) {
        return FileIdentity{wide.VolumeSerialNumber, true, FileId::widened(wide.FileId)};
    }
    if (!class_refused(::GetLastError())) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION narrow;
    if (!calls.get_information(handle, &narrow)) return std::nullopt;
    return FileIdentity{
        narrow.dwVolumeSerialNumber, false,
        FileId::narrow(std::uint64_t{narrow.nFileIndexHigh} << 32 | narrow.nFileIndexLow)};
}

Match compare(const FileIdentity& a, const FileIdentity& b) {
    const Match ids = compare(a.id, b.id);
    if (ids != Match::same) return ids;
    // A 32-bit serial is the low half of the 64-bit one.
    const std::uint64_t mask = a.wide_volume && b.wide_volume ? kAllOnes : 0xFFFFFFFFu;
    return (a.volume & mask) == (b.volume & mask) ? Match::same : Match::different;
}

}  // namespace vireska::detail
