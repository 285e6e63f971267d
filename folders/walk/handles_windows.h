#pragma once

// Internal to the folders library, Windows only: what the Windows walks share. Which reparse
// points are links; handles opened by name relative to a directory handle, as the entry itself;
// what a handle and a listing say of a file, on whichever file system it lies; and the chain of
// directory handles a walk is inside.
//
// File systems differ here, and this is the one place that knows how (see file_calls.h):
// FAT and exFAT refuse FileAttributeTagInfo and FileIdInfo; ReFS has 128-bit file IDs whose
// 64-bit form need not be unique; network shares may give no file ID at all (0, or all ones);
// cloud placeholders and deduplicated files are reparse points that are not links.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "folders/walk/backends.h"
#include "folders/walk/file_calls_windows.h"  // and with it <windows.h> and <winternl.h>
#include "folders/walk/walk_error.h"

namespace vireska::detail {

enum class WindowsEntryKind { link, directory, file };

// A link is a reparse point whose tag names another file (IsReparseTagNameSurrogate): symbolic
// links, junctions and volume mount points. Such an entry is never entered nor measured, and is
// removed as itself. Every other reparse point (a cloud placeholder, a deduplicated file) is the
// file or folder it looks like. A reparse point whose tag is not known (0: Wine lists host links
// so) counts as a link. `attributes` and `reparse_tag` must be the entry's own, read without
// following it.
inline WindowsEntryKind windows_entry_kind(DWORD attributes, DWORD reparse_tag) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        (reparse_tag == 0 || IsReparseTagNameSurrogate(reparse_tag))) {
        return WindowsEntryKind::link;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? WindowsEntryKind::directory
                                                        : WindowsEntryKind::file;
}

std::error_code windows_error(DWORD code);
std::error_code status_error(NTSTATUS status);

// An entry that vanished, or is on its way out, between the listing and the open.
bool entry_gone(NTSTATUS status);
// An entry whose deletion waits for handles that others still hold.
bool delete_pending(NTSTATUS status);

// How systems and file systems say that they do not support an information class (FAT,
// network shares, SMBv1, older Windows, Wine).
bool class_refused(DWORD error);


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

// A file's ID on its volume: 128 bits where the file system has them (ReFS), else 64 bits.
// 0 and all ones mean that the file system gives none.
struct FileId {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    bool wide = false;  // read as 128 bits

    static FileId narrow(std::uint64_t id) { return {id, 0, false}; }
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
// The ID is read as wide as `wide_id` asks, to be set beside a listing's ID of that width.
// nullopt with the thread's last error set when the system fails.
std::optional<HandleInfo> handle_info(HANDLE handle, bool wide_id);

// The ID alone, as handle_info reads it.
std::optional<FileId> file_id(HANDLE handle, bool wide);

// Which file on which volume a handle holds: the 128-bit ID and the volume's serial number
// from FileIdInfo, else the 64-bit ones. Slow under Wine (see read_id).
struct FileIdentity {
    std::uint64_t volume = 0;
    bool wide_volume = false;
    FileId id;
};
std::optional<FileIdentity> file_identity(HANDLE handle);
Match compare(const FileIdentity& a, const FileIdentity& b);

// Where the handle's file really is, every link on the way resolved, as the system writes it.
std::optional<std::wstring> final_path_text(HANDLE handle);

// Windows names match whatever their case.
bool same_name(std::wstring_view a, std::wstring_view b);

// Whether `handle`, just opened by `name` inside `parent`, holds the entry that the listing
// named there with the ID `listed`: the same file where both know its ID; where they do not,
// the file at the parent's own final path with the name added. Where the system tells neither,
// the open itself (never through a reparse point) is taken at its word.
bool holds_listed_entry(HANDLE parent, std::wstring_view name, const FileId& listed, HANDLE handle,
                        const FileId& opened);

// One entry of a directory listing. The name is valid only during the visit.
struct ListedEntry {
    std::wstring_view name;
    DWORD attributes;
    DWORD reparse_tag;
    std::uint64_t size;  // length of the file's data
    FileId id;
};

// Reads directory listings through a buffer kept between directories: FileIdExtdDirectoryInfo,
// with 128-bit IDs and the reparse tag, where the file system has it, else
// FileIdBothDirectoryInfo. Records are read without assuming their alignment.
class DirectoryReader {
  public:
    // Calls `visit(const ListedEntry&)` for every entry of the directory but "." and "..", from
    // the start of the listing. 0 once the listing has been read to its end, else the error.
    template <class Visit>
    DWORD read(HANDLE directory, Visit visit) {
        bool first = true;
        for (;;) {
            if (const DWORD error = fill(directory, first)) {
                // A volume root holding nothing (no "." or "..") answers "file not found".
                const bool ended =
                    error == ERROR_NO_MORE_FILES || (first && error == ERROR_FILE_NOT_FOUND);
                return ended ? 0 : error;
            }
            first = false;
            const std::byte* record = buffer_->bytes;
            for (;;) {
                const ListedEntry entry = parse(record);
                if (entry.name != L"." && entry.name != L"..") visit(entry);
                const std::uint32_t next = next_offset(record);
                if (next == 0) break;
                record += next;
            }
        }
    }

  private:
    DWORD fill(HANDLE directory, bool restart);
    ListedEntry parse(const std::byte* record);
    static std::uint32_t next_offset(const std::byte* record);

    struct alignas(8) Buffer {
        std::byte bytes[64 * 1024];  // network shares take no more in one call
    };
    std::unique_ptr<Buffer> buffer_ = std::make_unique<Buffer>();
    bool extended_ = true;  // until the file system refuses FileIdExtdDirectoryInfo
    std::wstring name_;     // a name that is not aligned, copied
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
    void enter(UniqueHandle handle, std::wstring name, FileId id, ACCESS_MASK access);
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
        FileId id;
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
