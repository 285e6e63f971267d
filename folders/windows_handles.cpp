/*
 * Opens files by handle and identifies them by file ID, so that a directory moved or replaced
 * during a walk is noticed rather than followed. open_path opens a start through its links,
 * open_entry opens a single name relative to a parent's handle, and handle_info reads what was
 * really opened. DirectoryChain joins the last two: when a handle it closed is needed again,
 * deepest() repeats the opens from the start and checks each level against its recorded ID.
 */
#include "folders/windows_handles.h"

#include <utility>

namespace fs = std::filesystem;

namespace vireska::detail {
namespace {

// The few NTSTATUS values looked at; ntstatus.h does not mix with windows.h.
constexpr auto kObjectNameInvalid = static_cast<NTSTATUS>(0xC0000033L);
constexpr auto kObjectNameNotFound = static_cast<NTSTATUS>(0xC0000034L);
constexpr auto kObjectPathNotFound = static_cast<NTSTATUS>(0xC000003AL);
constexpr auto kDeletePending = static_cast<NTSTATUS>(0xC0000056L);

class WalkCategory : public std::error_category {
  public:
    const char* name() const noexcept override { return "vireska.walk"; }
    std::string message(int code) const override {
        switch (static_cast<WalkError>(code)) {
            case WalkError::moved:
                return "Directory moved during removal";
            case WalkError::changed:
                return "Entry changed during removal";
            case WalkError::link_followed:
                return "Link that this system opens only through to its target, left in place";
        }
        return "Unknown walk error";
    }
};

}  // namespace

std::error_code windows_error(DWORD code) {
    return {static_cast<int>(code), std::system_category()};
}

std::error_code status_error(NTSTATUS status) {
    // Converted first because system_category on Windows understands Win32 error codes, not
    // NTSTATUS values.
    return windows_error(::RtlNtStatusToDosError(status));
}

bool entry_gone(NTSTATUS status) {
    // A file pending deletion keeps its name until its last handle closes but can no longer be
    // opened, so it counts as gone.
    return status == kObjectNameNotFound || status == kObjectPathNotFound ||
           status == kDeletePending;
}

std::error_code make_error_code(WalkError error) {
    static const WalkCategory category;
    return {static_cast<int>(error), category};
}

UniqueHandle open_path(const fs::path& path, ACCESS_MASK access, DWORD& error) {
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory at all.
    const HANDLE handle =
        ::CreateFileW(path.c_str(), access | SYNCHRONIZE | FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, which a UniqueHandle would take for a
    // real handle, so it becomes null here. `error` is written only on failure.
    if (handle == INVALID_HANDLE_VALUE) {
        error = ::GetLastError();
        return nullptr;
    }
    return UniqueHandle(handle);
}

UniqueHandle open_entry(HANDLE parent, std::wstring_view name, ACCESS_MASK access, ULONG options,
                        NTSTATUS& status) {
    // UNICODE_STRING holds its length in bytes in 16 bits: 32767 characters make 65534 and fit,
    // while 32768 would make 65536 and wrap to 0.
    if (name.size() * sizeof(wchar_t) > 0xFFFE) {
        status = kObjectNameInvalid;
        return nullptr;
    }
    UNICODE_STRING relative_name;
    relative_name.Buffer = const_cast<wchar_t*>(name.data());
    // The length is given explicitly, so the name needs no terminating zero and may point into a
    // listing's buffer.
    relative_name.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    relative_name.MaximumLength = relative_name.Length;
    // The name is looked up exactly as listed, inside the directory we hold.
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &relative_name, 0, parent, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    status = ::NtCreateFile(&handle, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes, &io,
                            nullptr, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            FILE_OPEN,
                            options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT |
                                FILE_OPEN_FOR_BACKUP_INTENT,
                            nullptr, 0);
    // Negative NTSTATUS values are warnings and errors; success and informational values are not
    // negative.
    if (status < 0) return nullptr;
    return UniqueHandle(handle);
}

// Two cheap queries rather than GetFileInformationByHandle, which also asks for the volume's
// serial number: under Wine that alone costs more than opening the directory.
std::optional<HandleInfo> handle_info(HANDLE handle) {
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
        return std::nullopt;
    }
    struct {
        LARGE_INTEGER index;
    } internal;  // FILE_INTERNAL_INFORMATION, which winternl.h does not declare
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = ::NtQueryInformationFile(handle, &io, &internal, sizeof internal,
                                                     static_cast<FILE_INFORMATION_CLASS>(6));
    if (status < 0) {
        ::SetLastError(::RtlNtStatusToDosError(status));
        // The NTSTATUS is stored as the last error, so callers can use GetLastError whichever of
        // the two queries failed.
        return std::nullopt;
    }
    return HandleInfo{tag.FileAttributes, static_cast<std::uint64_t>(internal.index.QuadPart)};
}

void DirectoryChain::enter(UniqueHandle handle, std::wstring name, std::uint64_t id,
                           ACCESS_MASK access) {
    levels_.push_back(Level{std::move(handle), std::move(name), id, access});
    // One level is added per call, so closing one is enough: the 49th directory closes the handle
    // of level 0 and closed_ becomes 1.
    if (levels_.size() - closed_ > kOpenLevels) {
        levels_[closed_].handle.reset();
        ++closed_;
    }
}

void DirectoryChain::leave() {
    levels_.pop_back();
    // Keeps closed_ within the vector once the walk climbs into closed levels. The chain must not
    // be empty when this is called.
    if (closed_ > levels_.size()) closed_ = levels_.size();
}

HANDLE DirectoryChain::deepest(std::error_code& error) {
    if (levels_.empty()) return start_;
    const std::size_t deepest = levels_.size() - 1;
    // After 100 levels are entered, closed_ is 52. Climbing back to 52 levels makes the deepest
    // index 51, which is below closed_, so its handle has to be opened again.
    if (deepest >= closed_) return levels_[deepest].handle.get();

    // Every level above is closed too: open them again from the start, keeping the deepest few.
    const std::size_t keep_from = levels_.size() > kOpenLevels ? levels_.size() - kOpenLevels : 0;
    HANDLE parent = start_;
    UniqueHandle passing;
    // With 52 levels keep_from is 4: levels 0 to 3 are only passed through and 4 to 51 keep their
    // handles. A failure leaves closed_ as it was, so the next call begins again from the start.
    for (std::size_t i = 0; i <= deepest; ++i) {
        Level& level = levels_[i];
        NTSTATUS status = 0;
        UniqueHandle handle =
            open_entry(parent, level.name, level.access, FILE_DIRECTORY_FILE, status);
        if (!handle) {
            error = entry_gone(status) ? make_error_code(WalkError::moved) : status_error(status);
            return nullptr;
        }
        const std::optional<HandleInfo> info = handle_info(handle.get());
        if (!info || windows_entry_kind(info->attributes) != WindowsEntryKind::directory ||
            !same_file(level.id, info->index)) {
            error = make_error_code(WalkError::moved);
            return nullptr;
        }
        if (i >= keep_from) {
            level.handle = std::move(handle);
            parent = level.handle.get();
        } else {
            // The move closes the previous passing handle, which is no longer needed now that its
            // child is open.
            passing = std::move(handle);
            parent = passing.get();
        }
    }
    closed_ = keep_from;
    return levels_[deepest].handle.get();
}

fs::path DirectoryChain::path(const fs::path& start_path, std::wstring_view name) const {
    fs::path path = start_path;
    for (const Level& level : levels_) path /= level.name;
    if (!name.empty()) path /= name;
    return path;
}

}  // namespace vireska::detail
