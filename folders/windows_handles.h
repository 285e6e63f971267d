#pragma once

// Internal to the folders library, Windows only: what the Windows walks share. The rule that
// every reparse point is a link; handles opened by name relative to a directory handle, as the
// entry itself; directory listings that carry each entry's size, attributes and file ID; and the
// chain of directory handles a walk is inside.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winternl.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "folders/backends.h"

namespace vireska::detail {

enum class WindowsEntryKind { link, directory, file };

// Every reparse point is a link, whatever its tag: symbolic links, junctions and volume mount
// points all lead somewhere else, and a tag we do not know may too. Such an entry is never
// entered nor measured, and is removed as itself. `attributes` must be the entry's own, read
// without following it.
inline WindowsEntryKind windows_entry_kind(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return WindowsEntryKind::link;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? WindowsEntryKind::directory
                                                        : WindowsEntryKind::file;
}

std::error_code windows_error(DWORD code);
std::error_code status_error(NTSTATUS status);

// An entry that vanished, or is on its way out, between the listing and the open.
bool entry_gone(NTSTATUS status);

// The failures of the handle walks that are ours rather than the system's.
enum class WalkError {
    moved = 1,      // a directory left and come back to is no longer the one it was
    changed,        // an entry is no longer what its directory listed
    link_followed,  // a link that the system opens only through to its target
};
std::error_code make_error_code(WalkError error);

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept { ::CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

// Opens `path`, following links as the system does for any path; for the folder itself only.
UniqueHandle open_path(const std::filesystem::path& path, ACCESS_MASK access, DWORD& error);

// Opens `name`, one name inside the directory `parent`, as itself: a reparse point is opened as
// the reparse point, never through it. `options` are added to the synchronous, backup-intent
// open every walk uses.
UniqueHandle open_entry(HANDLE parent, std::wstring_view name, ACCESS_MASK access, ULONG options,
                        NTSTATUS& status);

// What an open handle says about the file it holds: its own attributes and its file ID on its
// volume, as a directory listing gives them.
struct HandleInfo {
    DWORD attributes = 0;
    std::uint64_t index = 0;
};
std::optional<HandleInfo> handle_info(HANDLE handle);

// Whether a file ID from a listing and one from a handle name the same file. A listing that
// gives no ID (0, or all ones where the ID does not fit) cannot be held against the handle.
inline bool same_file(std::uint64_t listed, std::uint64_t opened) {
    return listed == 0 || listed == ~std::uint64_t{0} || listed == opened;
}

// One entry of a directory listing. The name is valid only during the visit.
struct ListedEntry {
    std::wstring_view name;
    DWORD attributes;
    std::uint64_t size;  // length of the file's data
    std::uint64_t id;
};

// Reads directory listings through a buffer kept between directories.
class DirectoryReader {
  public:
    // Calls `visit(const ListedEntry&)` for every entry of the directory but "." and "..", from
    // the start of the listing. 0 once the listing has been read to its end, else the error.
    template <class Visit>
    DWORD read(HANDLE directory, Visit visit) {
        FILE_INFO_BY_HANDLE_CLASS request = FileIdBothDirectoryRestartInfo;
        for (;;) {
            if (!::GetFileInformationByHandleEx(directory, request, buffer_->bytes,
                                                sizeof buffer_->bytes)) {
                const DWORD error = ::GetLastError();
                return error == ERROR_NO_MORE_FILES ? 0 : error;
            }
            request = FileIdBothDirectoryInfo;
            const std::byte* record = buffer_->bytes;
            for (;;) {
                const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(record);
                const std::wstring_view name(entry->FileName,
                                             entry->FileNameLength / sizeof(wchar_t));
                if (name != L"." && name != L"..") {
                    visit(ListedEntry{name, entry->FileAttributes,
                                      static_cast<std::uint64_t>(entry->EndOfFile.QuadPart),
                                      static_cast<std::uint64_t>(entry->FileId.QuadPart)});
                }
                if (entry->NextEntryOffset == 0) break;
                record += entry->NextEntryOffset;
            }
        }
    }

  private:
    struct alignas(8) Buffer {
        std::byte bytes[64 * 1024];
    };
    std::unique_ptr<Buffer> buffer_ = std::make_unique<Buffer>();
};

// Handles kept open for the directories of one chain below its start.
inline constexpr std::size_t kOpenLevels = 48;

// The directories a walk is inside, from its start down, each opened by name from the one
// above and recorded with its file ID. The start and the deepest kOpenLevels keep their
// handles; a closed one is opened again name by name from the start and must be the same
// directory it was, so any depth works with a few handles and no long paths.
class DirectoryChain {
  public:
    // `start` stays open, and owned by the caller, for the life of the chain.
    explicit DirectoryChain(HANDLE start) : start_(start) {}

    std::size_t depth() const { return levels_.size(); }

    // Goes down into `name` of the deepest directory, just opened as `handle` with `access`.
    void enter(UniqueHandle handle, std::wstring name, std::uint64_t id, ACCESS_MASK access);
    // Goes back up, closing the deepest directory's handle.
    void leave();

    // The deepest directory's handle (the start's at depth 0), opened again if it had been
    // closed; nullptr with `error` set when it cannot be reached again as the same directory.
    HANDLE deepest(std::error_code& error);

    // `start_path`, the names of the directories entered, then `name`: for messages only.
    std::filesystem::path path(const std::filesystem::path& start_path,
                               std::wstring_view name = {}) const;

  private:
    struct Level {
        UniqueHandle handle;
        std::wstring name;
        std::uint64_t id;
        ACCESS_MASK access;
    };

    HANDLE start_;
    std::vector<Level> levels_;
    std::size_t closed_ = 0;  // levels_[0, closed_) have had their handles closed
};

// Refuses a folder that leads to its base folder (its parent) or above, or into the base folder
// anywhere but within one of the five folders, decided on the file IDs of opened handles.
// `folder` is the folder's handle, opened through links.
std::optional<FsFailure> windows_out_of_bounds(HANDLE folder,
                                               const std::filesystem::path& folder_path);

}  // namespace vireska::detail

template <>
struct std::is_error_code_enum<vireska::detail::WalkError> : std::true_type {};
