#include "support/windows_fs_profiles.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "folders/sys/file_calls_windows.h"

namespace vireska::testing {
namespace {

using detail::FileCalls;
using detail::system_file_calls;

// How the system's file ID is turned into the one a profile reports. narrow_id applies it to
// 64-bit IDs and wide_id to 128-bit ones.
enum class Ids {
    real,
    none,         // 0: not supported
    unset,        // all ones: not established
    wide_unique,  // 128 bits, unique; their 64-bit forms all the same
};

// What one profile changes. The defaults mostly pass the system's answers through, so a table
// entry names only its differences; extended listings are the exception, refused unless a profile
// turns them on.
struct Profile {
    const char* name;
    bool refuses_tag_class = false;
    bool refuses_id_class = false;
    bool extended_listing = false;  // answers FileIdExtdDirectoryInfo (Wine does not)
    // IDs read through an open handle and IDs found in listings are set separately: exfat reports
    // none in listings but keeps the real ones for handles.
    Ids handle_ids = Ids::real;
    Ids listing_ids = Ids::real;
    bool lists_dots = true;
    bool packs_records = false;  // records aligned to 2 bytes only
    // The error a POSIX deletion fails with; 0 hands the request to the system.
    DWORD posix_delete_error = 0;
    bool cloud = false;
};

// Designated initializers must follow the order of Profile's fields. The order of the entries is
// also the order fs_profile_names returns.
const Profile profiles[] = {
    {.name = "fat32",
     .refuses_tag_class = true,
     .refuses_id_class = true,
     .posix_delete_error = ERROR_INVALID_PARAMETER},
    {.name = "exfat",
     .refuses_tag_class = true,
     .refuses_id_class = true,
     .listing_ids = Ids::none,
     .lists_dots = false,
     .posix_delete_error = ERROR_NOT_SUPPORTED},
    {.name = "refs",
     .extended_listing = true,
     .handle_ids = Ids::wide_unique,
     .listing_ids = Ids::wide_unique},
    {.name = "smb",
     .handle_ids = Ids::none,
     .listing_ids = Ids::none,
     .packs_records = true,
     .posix_delete_error = ERROR_INVALID_LEVEL},
    {.name = "redirected",
     .handle_ids = Ids::unset,
     .listing_ids = Ids::unset,
     .posix_delete_error = ERROR_CALL_NOT_IMPLEMENTED},
    {.name = "cloud", .cloud = true},
};

// Points into `profiles`, and stays null until use_fs_profile succeeds. The replacement functions
// read it without a null check, so they may only run after it is set.
const Profile* active = nullptr;

// A ReFS-like upper half, and the one 64-bit form every file shares there.
constexpr std::uint64_t kWideHigh = 0x5265465300000001ull;
constexpr std::uint64_t kCollidingNarrow = 0x5EF5;
constexpr DWORD kCloudTag = 0x9000301A;  // IO_REPARSE_TAG_CLOUD_3
constexpr DWORD kDedupTag = 0x80000013;  // IO_REPARSE_TAG_DEDUP
// This class and the next are given by number, so the build does not depend on headers that
// declare their names.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr auto kFileInternalInformation = static_cast<FILE_INFORMATION_CLASS>(6);

// Under wide_unique, files with the IDs 0x1234 and 0x1235 both come out as 0x5EF5, so code that
// compares only 64-bit IDs takes them for one file.
std::uint64_t narrow_id(std::uint64_t real, Ids ids) {
    switch (ids) {
        case Ids::real:
            return real;
        case Ids::none:
            return 0;
        case Ids::unset:
            return ~std::uint64_t{0};
        case Ids::wide_unique:
            return kCollidingNarrow;
    }
    return real;
}

// Under wide_unique the real ID stays in the low eight bytes and a constant fills the high eight,
// so IDs that differ in 64 bits still differ in 128, although narrow_id makes them equal.
FILE_ID_128 wide_id(std::uint64_t real, Ids ids) {
    std::uint64_t low = real;
    std::uint64_t high = 0;
    switch (ids) {
        case Ids::real:
            break;
        case Ids::none:
            low = 0;
            break;
        case Ids::unset:
            low = high = ~std::uint64_t{0};
            break;
        case Ids::wide_unique:
            high = kWideHigh;
            break;
    }
    FILE_ID_128 id;
    std::memcpy(id.Identifier, &low, 8);
    std::memcpy(id.Identifier + 8, &high, 8);
    return id;
}

// A cloud folder's folders are placeholders, and its files deduplicated: both are reparse
// points that are no links.
void make_cloud(DWORD& attributes, DWORD& tag) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return;  // a real link stays one
    // A plain file with attributes 0x20 becomes 0x420 with the deduplication tag; a folder with
    // 0x10 becomes 0x410 with the cloud tag.
    attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    tag = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? kCloudTag : kDedupTag;
}

// One listing record as the system wrote it (FILE_ID_BOTH_DIR_INFO).
struct Record {
    FILE_ID_BOTH_DIR_INFO fields;
    // Kept apart because `fields` has room for only the first character of the name.
    std::wstring name;
};

// Copies bytes instead of assigning through a typed pointer, since packed records can put 8-byte
// fields at addresses that are not multiples of 8.
template <class T>
void put(std::byte* at, std::size_t offset, const T& value) {
    std::memcpy(at + offset, &value, sizeof value);
}

// Writes `records` into `out` in the layout of FILE_ID_EXTD_DIR_INFO or FILE_ID_BOTH_DIR_INFO.
// Both are no larger than the records they come from, so they fit where those did.
void write_records(const std::vector<Record>& records, bool extended, std::byte* out) {
    const std::size_t align = active->packs_records ? 2 : 8;
    std::byte* previous = nullptr;
    for (const Record& record : records) {
        const FILE_ID_BOTH_DIR_INFO& f = record.fields;
        DWORD attributes = f.FileAttributes;
        // In this layout EaSize holds the reparse tag when the entry is a reparse point, and the
        // size of extended attributes otherwise.
        DWORD tag = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? f.EaSize : 0;
        if (active->cloud) make_cloud(attributes, tag);
        const auto real_id = static_cast<std::uint64_t>(f.FileId.QuadPart);
        const DWORD name_bytes = static_cast<DWORD>(record.name.size() * sizeof(wchar_t));
        std::size_t size = 0;
        if (extended) {
            using Info = FILE_ID_EXTD_DIR_INFO;
            put(out, offsetof(Info, FileIndex), f.FileIndex);
            put(out, offsetof(Info, CreationTime), f.CreationTime);
            put(out, offsetof(Info, LastAccessTime), f.LastAccessTime);
            put(out, offsetof(Info, LastWriteTime), f.LastWriteTime);
            put(out, offsetof(Info, ChangeTime), f.ChangeTime);
            put(out, offsetof(Info, EndOfFile), f.EndOfFile);
            put(out, offsetof(Info, AllocationSize), f.AllocationSize);
            put(out, offsetof(Info, FileAttributes), attributes);
            put(out, offsetof(Info, FileNameLength), name_bytes);
            // The extended layout has a field of its own for the tag, so EaSize need not carry it
            // here.
            put(out, offsetof(Info, EaSize), DWORD{0});
            put(out, offsetof(Info, ReparsePointTag), tag);
            put(out, offsetof(Info, FileId), wide_id(real_id, active->listing_ids));
            std::memcpy(out + offsetof(Info, FileName), record.name.data(), name_bytes);
            size = offsetof(Info, FileName) + name_bytes;
        } else {
            using Info = FILE_ID_BOTH_DIR_INFO;
            FILE_ID_BOTH_DIR_INFO copy = f;
            copy.FileAttributes = attributes;
            copy.EaSize = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? tag : f.EaSize;
            copy.FileNameLength = name_bytes;
            copy.FileId.QuadPart = static_cast<LONGLONG>(narrow_id(real_id, active->listing_ids));
            // Copies only what precedes the name; the name follows at its full length, which the
            // structure itself cannot hold.
            std::memcpy(out, &copy, offsetof(Info, FileName));
            std::memcpy(out + offsetof(Info, FileName), record.name.data(), name_bytes);
            size = offsetof(Info, FileName) + name_bytes;
        }
        // Rounds up to where the next record starts. In the FILE_ID_BOTH_DIR_INFO layout the name
        // begins at byte 104, so a three-character name ends at 110: the next record starts at 112
        // with alignment 8, but at 110 when packed.
        size = (size + align - 1) / align * align;
        // A record's NextEntryOffset is filled in once another record follows it. The last one
        // keeps the 0 written below, which tells the reader to stop.
        if (previous != nullptr) put(previous, 0, static_cast<DWORD>(out - previous));
        put(out, 0, DWORD{0});
        previous = out;
        out += size;
    }
}

// A listing as the profile gives it, made from the system's own.
BOOL WINAPI list(HANDLE directory, FILE_INFO_BY_HANDLE_CLASS request, LPVOID buffer, DWORD size) {
    // Either layout is built from a FILE_ID_BOTH_DIR_INFO listing, so an extended request works
    // even where the system does not answer that class. Whether to restart the listing is carried
    // over from the request.
    const bool extended =
        request == FileIdExtdDirectoryInfo || request == FileIdExtdDirectoryRestartInfo;
    const bool restart =
        request == FileIdExtdDirectoryRestartInfo || request == FileIdBothDirectoryRestartInfo;
    if (extended && !active->extended_listing) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Room past the end, so the last record can be copied whole into a Record.
    std::vector<std::byte> system(size + sizeof(FILE_ID_BOTH_DIR_INFO));
    // The system is told the caller's size, not the larger size of `system`; otherwise it could
    // return more records than fit into the caller's buffer. If it fails, its last error is left
    // for the caller.
    if (!system_file_calls().get_information_ex(
            directory, restart ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo,
            system.data(), size)) {
        return FALSE;
    }
    std::vector<Record> records;
    for (std::size_t at = 0;;) {
        Record record;
        std::memcpy(&record.fields, system.data() + at, sizeof record.fields);
        const auto* name = reinterpret_cast<const wchar_t*>(
            system.data() + at + offsetof(FILE_ID_BOTH_DIR_INFO, FileName));
        // FileNameLength counts bytes and the name has no terminating null, so the length in
        // characters comes from the division.
        record.name.assign(name, record.fields.FileNameLength / sizeof(wchar_t));
        const bool dot = record.name == L"." || record.name == L"..";
        if (active->lists_dots || !dot) records.push_back(std::move(record));
        const DWORD next =
            reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(system.data() + at)->NextEntryOffset;
        if (next == 0) break;
        at += next;
    }
    if (records.empty()) {
        // A listing without dot entries has nothing to give for an empty directory.
        ::SetLastError(restart ? ERROR_FILE_NOT_FOUND : ERROR_NO_MORE_FILES);
        return FALSE;
    }
    write_records(records, extended, static_cast<std::byte*>(buffer));
    return TRUE;
}

BOOL WINAPI get_information_ex(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS request, LPVOID buffer,
                               DWORD size) {
    const FileCalls& system = system_file_calls();
    // A refused class breaks out of the switch to the shared ERROR_INVALID_PARAMETER below, before
    // the system is asked and with the buffer untouched.
    switch (request) {
        case FileAttributeTagInfo: {
            if (active->refuses_tag_class) break;
            if (!system.get_information_ex(handle, request, buffer, size)) return FALSE;
            auto* tag = static_cast<FILE_ATTRIBUTE_TAG_INFO*>(buffer);
            if (active->cloud) make_cloud(tag->FileAttributes, tag->ReparseTag);
            return TRUE;
        }
        case FileIdInfo: {
            if (active->refuses_id_class) break;
            if (!system.get_information_ex(handle, request, buffer, size)) return FALSE;
            auto* id = static_cast<FILE_ID_INFO*>(buffer);
            std::uint64_t real;
            // Only the low eight bytes of the system's ID are kept; wide_id supplies the upper
            // half, which is 0 even for Ids::real.
            std::memcpy(&real, id->FileId.Identifier, 8);
            id->FileId = wide_id(real, active->handle_ids);
            return TRUE;
        }
        case FileIdBothDirectoryInfo:
        case FileIdBothDirectoryRestartInfo:
        case FileIdExtdDirectoryInfo:
        case FileIdExtdDirectoryRestartInfo:
            return list(handle, request, buffer, size);
        default:
            return system.get_information_ex(handle, request, buffer, size);
    }
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// Joins the two 32-bit halves, converts the ID and splits it again: high 1 and low 2 make
// 0x100000002, which Ids::wide_unique turns into high 0 and low 0x5EF5.
BOOL WINAPI get_information(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION info) {
    if (!system_file_calls().get_information(handle, info)) return FALSE;
    const std::uint64_t id = narrow_id(
        std::uint64_t{info->nFileIndexHigh} << 32 | info->nFileIndexLow, active->handle_ids);
    info->nFileIndexHigh = static_cast<DWORD>(id >> 32);
    info->nFileIndexLow = static_cast<DWORD>(id);
    return TRUE;
}

NTSTATUS NTAPI query_information(HANDLE handle, PIO_STATUS_BLOCK io, PVOID buffer, ULONG size,
                                 FILE_INFORMATION_CLASS request) {
    const NTSTATUS status =
        system_file_calls().query_information(handle, io, buffer, size, request);
    // An NTSTATUS below zero is a failure, and then the buffer holds no ID to convert.
    if (status >= 0 && request == kFileInternalInformation) {
        auto* id = static_cast<LARGE_INTEGER*>(buffer);
        id->QuadPart = static_cast<LONGLONG>(
            narrow_id(static_cast<std::uint64_t>(id->QuadPart), active->handle_ids));
    }
    return status;
}

BOOL WINAPI set_information_ex(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS request, LPVOID buffer,
                               DWORD size) {
    // Only the extended disposition class is refused, before anything reaches the file. Other
    // classes still go to the system, so a caller can fall back to ordinary deletion.
    if (request == kFileDispositionInfoEx && active->posix_delete_error != 0) {
        ::SetLastError(active->posix_delete_error);
        return FALSE;
    }
    return system_file_calls().set_information_ex(handle, request, buffer, size);
}

const FileCalls profile_calls{get_information_ex, get_information, set_information_ex,
                              query_information, ::GetFinalPathNameByHandleW, ::CreateFileW};

}  // namespace

std::vector<std::string> fs_profile_names() {
    std::vector<std::string> names;
    for (const Profile& profile : profiles) names.emplace_back(profile.name);
    return names;
}

bool file_ids_tell_entries_apart() {
    return active == nullptr ||
           (active->handle_ids != Ids::none && active->handle_ids != Ids::unset &&
            active->listing_ids != Ids::none && active->listing_ids != Ids::unset);
}

// Names must match exactly, case included. An unknown name changes nothing, so a profile chosen
// earlier stays in force.
bool use_fs_profile(std::string_view name) {
    for (const Profile& profile : profiles) {
        if (name == profile.name) {
            // Set before the replacement calls are installed, since they dereference `active` from
            // their first use.
            active = &profile;
            detail::use_file_calls(&profile_calls);
            return true;
        }
    }
    return false;
}

}  // namespace vireska::testing
