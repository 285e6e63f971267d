/*
 * Does the handle work beneath a folder walk: opens entries, reads their attributes and IDs, fills
 * a buffer with directory records and parses them, and keeps the chain of directories entered. An
 * ID recorded earlier is compared with the one read from an opened handle, and where the IDs
 * cannot settle it the final paths are compared, so that another entry under the same name is
 * noticed. Information calls go through file_calls(); a refused class leads to an older one, while
 * other errors end the operation.
 */
#include "folders/walk/handles_windows.h"

#include <cstring>
#include <utility>

namespace fs = std::filesystem;

namespace vireska::detail {
namespace {

// The few NTSTATUS values looked at; ntstatus.h does not mix with windows.h.
constexpr auto kObjectNameInvalid = static_cast<NTSTATUS>(0xC0000033L);
constexpr auto kObjectNameNotFound = static_cast<NTSTATUS>(0xC0000034L);
constexpr auto kObjectPathNotFound = static_cast<NTSTATUS>(0xC000003AL);
constexpr auto kDeletePending = static_cast<NTSTATUS>(0xC0000056L);

// FILE_INTERNAL_INFORMATION's class, which winternl.h does not declare.
constexpr auto kFileInternalInformation = static_cast<FILE_INFORMATION_CLASS>(6);

constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};

// Copies the bytes out instead of casting the pointer, since a field in the byte buffer need not
// be aligned for T. T must be trivially copyable, and the record must reach at least sizeof(T)
// bytes past `offset`.
template <class T>
T read_at(const std::byte* record, std::size_t offset) {
    T value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

// Bytes 0 to 7 become `low` and 8 to 15 `high`. A 64-bit ID widened with zero bytes therefore has
// its own value in `low` and 0 in `high`, which is the form compare() looks for.
FileId wide_id(const FILE_ID_128& id) {
    FileId result;
    std::memcpy(&result.low, id.Identifier, 8);
    std::memcpy(&result.high, id.Identifier + 8, 8);
    result.wide = true;
    return result;
}

// The attributes and reparse tag; FAT and exFAT refuse the tag class, and have no reparse
// points, so their basic attributes say everything.
bool read_attributes(HANDLE handle, HandleInfo& info) {
    const FileCalls& calls = file_calls();
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (calls.get_information_ex(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
        info.attributes = tag.FileAttributes;
        info.reparse_tag = tag.ReparseTag;
        return true;
    }
    if (!class_refused(::GetLastError())) return false;
    FILE_BASIC_INFO basic;
    if (!calls.get_information_ex(handle, FileBasicInfo, &basic, sizeof basic)) return false;
    // The tag is not written on this path and keeps the 0 that HandleInfo starts with.
    info.attributes = basic.FileAttributes;
    return true;
}

// The file's ID at the width asked for. 128 bits come from FileIdInfo, which also reads the
// volume's serial number (under Wine that costs some 400 times what the 64-bit ID does), so
// they are asked for only to set beside 128-bit IDs from a listing. Where FileIdInfo is refused
// the 64-bit ID stands in; an ID that cannot be asked for at all is unknown, which is no failure.
bool read_id(HANDLE handle, bool wide, FileId& id) {
    const FileCalls& calls = file_calls();
    if (wide) {
        FILE_ID_INFO info;
        if (calls.get_information_ex(handle, FileIdInfo, &info, sizeof info)) {
            id = wide_id(info.FileId);
            return true;
        }
        // A refusal goes on to the 64-bit query, so a caller that asked for a wide ID can get a
        // narrow one; compare() handles the mixed widths.
        if (!class_refused(::GetLastError())) return false;
    }
    LARGE_INTEGER internal;  // FILE_INTERNAL_INFORMATION
    IO_STATUS_BLOCK io{};
    const NTSTATUS status =
        calls.query_information(handle, &io, &internal, sizeof internal, kFileInternalInformation);
    if (status >= 0) {
        id = FileId::narrow(static_cast<std::uint64_t>(internal.QuadPart));
        return true;
    }
    // The native call reports through its return value, so the error is stored where GetLastError
    // finds it, as for the other calls here. On a refusal the result is true and `id` is left
    // untouched: a fresh FileId stays 0, which known() reports as unknown.
    const DWORD error = ::RtlNtStatusToDosError(status);
    ::SetLastError(error);
    return class_refused(error);
}

// Leaves `wide` out on purpose of the comparison: 5 read as 64 bits equals 5 read as 128 bits with
// `high` 0.
bool ids_equal(const FileId& a, const FileId& b) {
    return a.low == b.low && a.high == b.high;
}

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

// FILE_FLAG_BACKUP_SEMANTICS is needed for CreateFileW to open a directory. All three share modes
// are given, so holding the handle does not keep others from reading, writing, renaming or
// deleting. `error` is written only on failure.
UniqueHandle open_path(const fs::path& path, ACCESS_MASK access, DWORD& error) {
    const HANDLE handle =
        ::CreateFileW(path.c_str(), access | SYNCHRONIZE | FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // The failure value is not null, so it has to be turned into an empty UniqueHandle here;
    // otherwise callers testing the handle would see success.
    if (handle == INVALID_HANDLE_VALUE) {
        error = ::GetLastError();
        return nullptr;
    }
    return UniqueHandle(handle);
}

UniqueHandle open_entry(HANDLE parent, std::wstring_view name, ACCESS_MASK access, ULONG options,
                        NTSTATUS& status) {
    // The limit is the largest even number a USHORT holds, 32767 characters of two bytes. Without
    // the test the cast below would shorten the name silently: 32769 characters are 65538 bytes,
    // which wraps to 2, a name of one character.
    if (name.size() * sizeof(wchar_t) > 0xFFFE) {
        status = kObjectNameInvalid;
        return nullptr;
    }
    UNICODE_STRING relative_name;
    // The string is only read, so the const_cast changes nothing, and it needs no terminator
    // because Length says where it ends.
    relative_name.Buffer = const_cast<wchar_t*>(name.data());
    relative_name.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    relative_name.MaximumLength = relative_name.Length;
    // The name is looked up exactly as listed, inside the directory we hold.
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &relative_name, 0, parent, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    // FILE_OPEN opens what exists and never creates. FILE_SYNCHRONOUS_IO_NONALERT makes later
    // calls on the handle wait for their result, and it requires the SYNCHRONIZE right added to
    // `access`.
    status = ::NtCreateFile(&handle, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes, &io,
                            nullptr, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            FILE_OPEN,
                            options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT |
                                FILE_OPEN_FOR_BACKUP_INTENT,
                            nullptr, 0);
    if (status < 0) return nullptr;
    return UniqueHandle(handle);
}

// A narrow ID has `high` 0, so 64-bit all ones shows up as all ones in `low` beside 0 in `high`.
// An ID with `low` 0 and `high` 1 is known.
bool FileId::known() const {
    const bool none = low == 0 && high == 0;
    const bool unset = low == kAllOnes && (high == kAllOnes || high == 0);
    return !none && !unset;
}

// Unknown IDs are sorted out first, or two files without IDs would both be 0 and count as the
// same. For mixed widths, wide 7 with `high` 0 is the same as narrow 7 and different from narrow
// 8, while wide 7 with `high` 1 against narrow 7 stays unknown.
Match compare(const FileId& a, const FileId& b) {
    if (!a.known() || !b.known()) return Match::unknown;
    if (a.wide != b.wide) {
        // A 128-bit ID relates to a 64-bit one only when it is that one widened.
        const FileId& wide = a.wide ? a : b;
        if (wide.high != 0) return Match::unknown;
    }
    return ids_equal(a, b) ? Match::same : Match::different;
}

// A file system that gives no ID still yields a value, one whose known() is false; nullopt means
// that the query itself failed.
std::optional<FileId> file_id(HANDLE handle, bool wide) {
    FileId id;
    if (!read_id(handle, wide, id)) return std::nullopt;
    return id;
}

std::optional<HandleInfo> handle_info(HANDLE handle, bool wide_id) {
    HandleInfo info;
    if (!read_attributes(handle, info) || !read_id(handle, wide_id, info.id)) return std::nullopt;
    return info;
}

// Falls back to GetFileInformationByHandle and not to the query in read_id, because a volume
// serial number is needed beside the ID.
std::optional<FileIdentity> file_identity(HANDLE handle) {
    const FileCalls& calls = file_calls();
    FILE_ID_INFO wide;
    if (calls.get_information_ex(handle, FileIdInfo, &wide, sizeof wide)) {
        return FileIdentity{wide.VolumeSerialNumber, true, wide_id(wide.FileId)};
    }
    if (!class_refused(::GetLastError())) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION narrow;
    if (!calls.get_information(handle, &narrow)) return std::nullopt;
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 2 and low 5 give 0x200000005.
    return FileIdentity{
        narrow.dwVolumeSerialNumber, false,
        FileId::narrow(std::uint64_t{narrow.nFileIndexHigh} << 32 | narrow.nFileIndexLow)};
}

Match compare(const FileIdentity& a, const FileIdentity& b) {
    const Match ids = compare(a.id, b.id);
    // Volumes matter only for equal IDs, since two volumes can use the same ID for different
    // files.
    if (ids != Match::same) return ids;
    // A 32-bit serial is the low half of the 64-bit one.
    const std::uint64_t mask = a.wide_volume && b.wide_volume ? kAllOnes : 0xFFFFFFFFu;
    // If either serial has 32 bits both are cut to 32: 0x1122334455667788 and 0x55667788 then
    // match.
    return (a.volume & mask) == (b.volume & mask) ? Match::same : Match::different;
}

// A call that fits returns the length without the terminator, which is below the buffer size; one
// that does not fit returns the size needed with it. A path of 300 characters first returns 301
// for the 260 offered, then 300 for 301. The loop repeats because a rename between calls can make
// the path longer again.
std::optional<std::wstring> final_path_text(HANDLE handle) {
    const FileCalls& calls = file_calls();
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            calls.final_path(handle, path.data(), static_cast<DWORD>(path.size()), 0);
        if (length == 0) return std::nullopt;
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length);
    }
}

// Compares ordinally and ignores case, independent of the locale. The views need no terminator
// because their lengths are passed.
bool same_name(std::wstring_view a, std::wstring_view b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Tells whether `handle` holds the entry that was listed as `name` in `parent`. Known IDs decide
// alone; the paths, which cost more calls, are read only when the IDs leave it open.
bool holds_listed_entry(HANDLE parent, std::wstring_view name, const FileId& listed, HANDLE handle,
                        const FileId& opened) {
    switch (compare(listed, opened)) {
        case Match::same:
            return true;
        case Match::different:
            return false;
        case Match::unknown:
            break;
    }
    const std::optional<std::wstring> parent_path = final_path_text(parent);
    const std::optional<std::wstring> entry_path = final_path_text(handle);
    // With neither IDs nor paths to go by, nothing contradicts the listing and the entry is
    // accepted.
    if (!parent_path || !entry_path) return true;
    std::wstring expected = *parent_path;
    if (!expected.ends_with(L'\\')) expected += L'\\';
    expected += name;
    return same_name(expected, *entry_path);
}

// Puts the next batch of records into the buffer, from the beginning of the directory if `restart`
// is set. The result is 0 or the system's error, and the end of the listing also arrives as an
// error, ERROR_NO_MORE_FILES.
DWORD DirectoryReader::fill(HANDLE directory, bool restart) {
    const FileCalls& calls = file_calls();
    for (;;) {
        const FILE_INFO_BY_HANDLE_CLASS request =
            extended_ ? (restart ? FileIdExtdDirectoryRestartInfo : FileIdExtdDirectoryInfo)
                      : (restart ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo);
        if (calls.get_information_ex(directory, request, buffer_->bytes, sizeof buffer_->bytes)) {
            return 0;
        }
        const DWORD error = ::GetLastError();
        // Refused on the first call of a listing: this file system lists the older way.
        if (!(extended_ && restart && class_refused(error))) return error;
        // Stays false for later fills, and parse() picks the record layout by it, so both must
        // agree. Switching only on a restart means that no records of the other layout have been
        // handed out in this listing. The loop retries once at most, as the test above then fails.
        extended_ = false;
    }
}

// The offset counts from the start of this record, and 0 marks the last one in the buffer.
std::uint32_t DirectoryReader::next_offset(const std::byte* record) {
    // NextEntryOffset leads both record layouts.
    return read_at<std::uint32_t>(record, 0);
}

// `record` must come from the latest fill(), whose layout extended_ describes. The name in the
// result is a view into the buffer or into name_, so a caller that keeps it past the next fill()
// or parse() has to copy it.
ListedEntry DirectoryReader::parse(const std::byte* record) {
    ListedEntry entry{};
    std::size_t name_offset = 0;
    std::uint32_t name_bytes = 0;
    if (extended_) {
        using Info = FILE_ID_EXTD_DIR_INFO;
        entry.attributes = read_at<DWORD>(record, offsetof(Info, FileAttributes));
        entry.reparse_tag = read_at<DWORD>(record, offsetof(Info, ReparsePointTag));
        entry.size = read_at<std::uint64_t>(record, offsetof(Info, EndOfFile));
        entry.id = wide_id(read_at<FILE_ID_128>(record, offsetof(Info, FileId)));
        name_bytes = read_at<DWORD>(record, offsetof(Info, FileNameLength));
        name_offset = offsetof(Info, FileName);
    } else {
        using Info = FILE_ID_BOTH_DIR_INFO;
        entry.attributes = read_at<DWORD>(record, offsetof(Info, FileAttributes));
        // This layout carries a reparse point's tag where the extended attributes' size goes.
        if ((entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            // Read only for reparse points: for other entries the field holds a real size, which
            // would be taken for a tag.
            entry.reparse_tag = read_at<DWORD>(record, offsetof(Info, EaSize));
        }
        entry.size = read_at<std::uint64_t>(record, offsetof(Info, EndOfFile));
        entry.id = FileId::narrow(read_at<std::uint64_t>(record, offsetof(Info, FileId)));
        name_bytes = read_at<DWORD>(record, offsetof(Info, FileNameLength));
        name_offset = offsetof(Info, FileName);
    }
    const std::byte* name = record + name_offset;
    // The record gives the name's length in bytes and has no terminator: 10 bytes are 5
    // characters.
    const std::size_t length = name_bytes / sizeof(wchar_t);
    if (reinterpret_cast<std::uintptr_t>(name) % alignof(wchar_t) == 0) {
        entry.name = std::wstring_view(reinterpret_cast<const wchar_t*>(name), length);
    } else {
        // A wchar_t view on a misaligned address would be undefined, so the name is copied to
        // name_, which the next such record overwrites.
        name_.resize(length);
        std::memcpy(name_.data(), name, length * sizeof(wchar_t));
        entry.name = name_;
    }
    return entry;
}

// Each entry adds one open handle, so closing one is enough to get back to the limit: the 49th
// level closes levels_[0], the 50th levels_[1]. The closed levels therefore form an unbroken run
// from the front.
void DirectoryChain::enter(UniqueHandle handle, std::wstring name, FileId id, ACCESS_MASK access) {
    levels_.push_back(Level{std::move(handle), std::move(name), id, access});
    if (levels_.size() - closed_ > kOpenLevels) {
        levels_[closed_].handle.reset();
        ++closed_;
    }
}

// The chain must not be empty, as pop_back on an empty vector is undefined.
void DirectoryChain::leave() {
    levels_.pop_back();
    // When the level removed was itself closed, the count must shrink too, or the next level
    // entered would be counted as closed while its handle is open.
    if (closed_ > levels_.size()) closed_ = levels_.size();
}

// `error` is written only on failure. The handle returned still belongs to the chain or to the
// owner of the start, so the caller must not close it, and it can be closed by a later enter() or
// leave().
HANDLE DirectoryChain::deepest(std::error_code& error) {
    if (levels_.empty()) return start_;
    const std::size_t deepest = levels_.size() - 1;
    if (deepest >= closed_) return levels_[deepest].handle.get();

    // Every level above is closed too: open them again from the start, keeping the deepest few.
    const std::size_t keep_from = levels_.size() > kOpenLevels ? levels_.size() - kOpenLevels : 0;
    HANDLE parent = start_;
    UniqueHandle passing;
    for (std::size_t i = 0; i <= deepest; ++i) {
        Level& level = levels_[i];
        NTSTATUS status = 0;
        // FILE_DIRECTORY_FILE makes the open fail on a plain file, but a junction still opens, as
        // itself; the kind is checked below for that reason.
        UniqueHandle handle =
            open_entry(parent, level.name, level.access, FILE_DIRECTORY_FILE, status);
        if (!handle) {
            // A vanished name means that the chain has moved; other failures, such as denied
            // access, keep their own code.
            error = entry_gone(status) ? make_error_code(WalkError::moved) : status_error(status);
            return nullptr;
        }
        // The ID is read at the width recorded for the level, so that the two can be compared
        // directly.
        const std::optional<HandleInfo> info = handle_info(handle.get(), level.id.wide);
        if (!info ||
            windows_entry_kind(info->attributes, info->reparse_tag) !=
                WindowsEntryKind::directory ||
            !holds_listed_entry(parent, level.name, level.id, handle.get(), info->id)) {
            error = make_error_code(WalkError::moved);
            return nullptr;
        }
        if (i >= keep_from) {
            level.handle = std::move(handle);
            parent = level.handle.get();
        } else {
            // Closes the handle one level up, which has done its work now that its child is open.
            passing = std::move(handle);
            parent = passing.get();
        }
    }
    // Set only once every level has been reopened; after a failure closed_ keeps its value and the
    // next call begins again from the start.
    closed_ = keep_from;
    return levels_[deepest].handle.get();
}

fs::path DirectoryChain::path(const fs::path& start_path, std::wstring_view name) const {
    fs::path path = start_path;
    for (const Level& level : levels_) path /= level.name;
    // Appending an empty name would leave a trailing separator on the path.
    if (!name.empty()) path /= name;
    return path;
}

}  // namespace vireska::detail
