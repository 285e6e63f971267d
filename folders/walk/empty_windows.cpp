// Emptying a folder on Windows relative to open directory handles. Every entry is opened by its
// name inside the handle of the directory that holds it, as itself (FILE_OPEN_REPARSE_POINT):
// a symbolic link, junction or mount point is opened, and deleted, as the link it is. A
// subdirectory is entered only through the handle whose attributes were just read, and every
// entry is deleted through its own handle, so a directory swapped for a junction between the
// check and the use can never lead the deletion outside the folder; cleaners that walked into
// junctions by path have wiped users' documents. Names are relative and short whatever the
// depth, so no path-length limit applies.
//
// A handle must also agree with the listing that named its entry: the same file, and a link
// where the listing showed one. A system that opens a link through to its target despite
// FILE_OPEN_REPARSE_POINT (Wine does, with the host's symbolic links) is caught there, and the
// entry is reported instead of touched.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "folders/sys/file_id_windows.h"
#include "folders/sys/handle_windows.h"
#include "folders/sys/listing_windows.h"
#include "folders/walk/backends.h"
#include "folders/walk/boundary_windows.h"
#include "folders/walk/entry_kind_windows.h"
#include "folders/walk/handle_chain_windows.h"
#include "folders/walk/modified_time_windows.h"
#include "folders/walk/open_checked_windows.h"
#include "folders/walk/walk_error.h"

namespace fs = std::filesystem;

namespace vireska::detail {
namespace {

constexpr ACCESS_MASK kEntryAccess = DELETE;
constexpr ACCESS_MASK kDirectoryAccess = DELETE | FILE_LIST_DIRECTORY;

// FileDispositionInfoEx and the flag that skips the read-only check: the Windows 10 SDK has
// them, MinGW-w64's headers not yet.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kIgnoreReadonly = 0x10;

// A directory's entries, read in full before any is handled. Names are kept in one buffer, so
// a large directory costs two allocations rather than one per entry.
struct FileIdListing {
    struct Entry {
        std::size_t offset;  // of the name in `names`
        std::size_t length;
        DWORD attributes;
        DWORD reparse_tag;
        FileId id;
    };
    std::wstring names;
    std::vector<Entry> entries;

    std::wstring_view name(const Entry& entry) const {
        return std::wstring_view(names).substr(entry.offset, entry.length);
    }

    // 0 once read to the end, else the error.
    DWORD read(HANDLE directory, DirectoryReader& reader) {
        names.clear();
        entries.clear();
        return reader.read(directory, [this](const ListedEntry& entry) {
            entries.push_back(
                {names.size(), entry.name.size(), entry.attributes, entry.reparse_tag, entry.id});
            names.append(entry.name);
        });
    }
};

// Deletes the entry through its own handle; 0, or the system's error. POSIX semantics take the
// name away at once, even while someone else still has the file open. Where they are refused
// (Windows before 10, FAT, SMBv1, Wine), the name stays listed, "delete pending", until the
// last handle on it closes, and a read-only entry needs its attribute cleared first.
DWORD delete_through(HANDLE handle, DWORD attributes, bool& legacy) {
    const FileCalls& calls = file_calls();
    FILE_DISPOSITION_INFO_EX posix{FILE_DISPOSITION_FLAG_DELETE |
                                   FILE_DISPOSITION_FLAG_POSIX_SEMANTICS | kIgnoreReadonly};
    legacy = false;
    if (calls.set_information_ex(handle, kFileDispositionInfoEx, &posix, sizeof posix)) return 0;
    DWORD error = ::GetLastError();
    if (!class_refused(error)) return error;
    legacy = true;
    FILE_BASIC_INFO basic{};
    const bool read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (read_only) {
        // Zero times leave the times as they are; no attribute left is written as NORMAL.
        basic.FileAttributes = attributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        if (!calls.set_information_ex(handle, FileBasicInfo, &basic, sizeof basic)) {
            return ::GetLastError();
        }
    }
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (calls.set_information_ex(handle, FileDispositionInfo, &disposition, sizeof disposition)) {
        return 0;
    }
    error = ::GetLastError();
    if (read_only) {
        basic.FileAttributes = attributes;
        calls.set_information_ex(handle, FileBasicInfo, &basic, sizeof basic);
    }
    return error;
}

// How long a folder emptied with legacy deletions may wait, in all, for others (an antivirus,
// the indexer) to close the handles that keep its deleted names listed.
constexpr std::chrono::milliseconds kPendingWait{1000};
constexpr std::chrono::milliseconds kFirstPause{10};

// Passes through a directory that still is not empty once its listing has been handled:
// entries that keep appearing are not chased for ever.
constexpr int kMaxPasses = 3;

// Empties one folder. The entries directly in it are handled in their listed order; a
// subdirectory is removed with everything below it, depth first, keeping its own stack of
// levels on the heap and its handles in a bounded chain.
class Remover {
  public:
    Remover(HANDLE folder, const fs::path& folder_path)
        : folder_(folder), folder_path_(folder_path), chain_(folder) {}

    std::optional<FsFailure> empty() {
        // The listing is taken once, before anything is removed: entries created afterwards
        // stay.
        FileIdListing listing;
        if (const DWORD error = listing.read(folder_, reader_)) {
            return FsFailure{windows_error(error), folder_path_};
        }
        for (const FileIdListing::Entry& entry : listing.entries) {
            if (!handle_entry(folder_, listing.name(entry), entry) || !remove_entered()) {
                return failure_;
            }
        }
        return std::nullopt;
    }

  private:
    struct Level {
        FileIdListing listing;
        DWORD attributes = 0;   // the directory's own, for its deletion
        std::size_t next = 0;   // the next entry of `listing` to handle
        int passes = 0;         // times its listing was read again
        bool legacy = false;    // a name in it was deleted the legacy way, and may linger
        std::size_t found = 0;  // entries of `listing` still there when their turn came
    };

    bool fail(std::error_code error, std::wstring_view name = {}) {
        failure_ = FsFailure{error, chain_.path(folder_path_, name)};
        return false;
    }

    // Deletes one entry of the deepest directory, held at `directory`, or enters it when it is
    // a subdirectory. An entry that vanished since the listing is no failure. Windows file
    // systems hold no pipes, sockets or devices, so nothing listed is left in place.
    bool handle_entry(HANDLE directory, std::wstring_view name, const FileIdListing::Entry& entry) {
        const WindowsEntryKind listed = windows_entry_kind(entry.attributes, entry.reparse_tag);
        ACCESS_MASK access =
            listed == WindowsEntryKind::directory ? kDirectoryAccess : kEntryAccess;
        if ((entry.attributes & FILE_ATTRIBUTE_READONLY) != 0) access |= FILE_WRITE_ATTRIBUTES;
        auto [handle, status] = open_entry(directory, name, access, 0);
        if (!levels_.empty() && (handle || delete_pending(status))) ++levels_.back().found;
        if (!handle) return entry_gone(status) || fail(status_error(status), name);

        HandleInfo info;
        if (const DWORD error = handle_info(handle.get(), entry.id.wide, info)) {
            return fail(windows_error(error), name);
        }
        const WindowsEntryKind opened = windows_entry_kind(info.attributes, info.reparse_tag);
        const bool same = holds_listed_entry(directory, name, entry.id, handle.get(), info.id);
        if (listed == WindowsEntryKind::link && opened != WindowsEntryKind::link &&
            compare(entry.id, info.id) != Match::different) {
            return fail(WalkError::link_followed, name);
        }
        if (opened != listed || !same) return fail(WalkError::changed, name);

        if (opened == WindowsEntryKind::directory) {
            return enter(std::move(handle), name, entry, access);
        }
        bool legacy = false;
        if (const DWORD error = delete_through(handle.get(), info.attributes, legacy)) {
            return fail(windows_error(error), name);
        }
        if (legacy && !levels_.empty()) levels_.back().legacy = true;
        return true;
    }

    // Goes down into the subdirectory just opened as `handle` with `access`.
    bool enter(UniqueHandle handle, std::wstring_view name, const FileIdListing::Entry& entry,
               ACCESS_MASK access) {
        Level level;
        level.attributes = entry.attributes;
        if (const DWORD error = level.listing.read(handle.get(), reader_)) {
            return fail(windows_error(error), name);
        }
        chain_.enter(std::move(handle), std::wstring(name), entry.id, access);
        levels_.push_back(std::move(level));
        return true;
    }

    // Runs until the directories entered are removed, or the first failure.
    bool remove_entered() {
        while (!levels_.empty()) {
            Level& level = levels_.back();
            std::error_code error;
            const HANDLE directory = chain_.deepest(error);
            if (directory == nullptr) return fail(error);
            if (level.next == level.listing.entries.size()) {
                if (!remove_finished_level(directory)) return false;
                continue;
            }
            // Entering moves the levels: `level` and `entry` are not used after this.
            const FileIdListing::Entry& entry = level.listing.entries[level.next++];
            if (!handle_entry(directory, level.listing.name(entry), entry)) return false;
        }
        return true;
    }

    // Every listed entry of the deepest directory is handled: delete it through its handle,
    // which closing then completes. Names deleted the legacy way may linger, so such a
    // directory is listed again first, and deleted once that listing holds nothing. What still
    // lingers after that is held open by others: it is waited for, a second at most over the
    // whole folder. Entries that keep appearing are handled a bounded number of times. The
    // system's error stops the folder after that.
    bool remove_finished_level(HANDLE directory) {
        Level& level = levels_.back();
        DWORD error = ERROR_DIR_NOT_EMPTY;
        if (level.found == 0 || !level.legacy) {
            bool legacy = false;
            error = delete_through(directory, level.attributes, legacy);
            if (error == 0) {
                levels_.pop_back();
                chain_.leave();
                if (legacy && !levels_.empty()) levels_.back().legacy = true;
                return true;
            }
            if (error != ERROR_DIR_NOT_EMPTY) return fail(windows_error(error));
        }
        if (level.legacy && level.passes > 0) {
            if (waited_ >= kPendingWait) return fail(windows_error(error));
            const auto pause = std::min(pause_, kPendingWait - waited_);
            std::this_thread::sleep_for(pause);
            waited_ += pause;
            pause_ *= 2;
        } else if (level.passes >= kMaxPasses) {
            return fail(windows_error(error));
        }
        ++level.passes;
        return read_again(directory, level);
    }

    bool read_again(HANDLE directory, Level& level) {
        level.next = 0;
        level.found = 0;
        if (const DWORD error = level.listing.read(directory, reader_)) {
            return fail(windows_error(error));
        }
        return true;
    }

    HANDLE folder_;
    const fs::path& folder_path_;
    DirectoryReader reader_;
    DirectoryChain chain_;
    std::vector<Level> levels_;
    std::optional<FsFailure> failure_;
    std::chrono::milliseconds waited_{0};  // for pending deletions, over the whole folder
    std::chrono::milliseconds pause_ = kFirstPause;
};

}  // namespace

std::optional<FsFailure> windows_empty_folder(const fs::path& folder_path,
                                              bool keep_modified_time) {
    // Only the folder itself may be reached through a link; nothing below it is.
    const auto [folder, open_error] = open_path(folder_path, FILE_LIST_DIRECTORY);
    if (!folder) return FsFailure{windows_error(open_error), folder_path};
    HandleInfo info;
    if (const DWORD error = handle_info(folder.get(), false, info)) {
        return FsFailure{windows_error(error), folder_path};
    }
    if ((info.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return FsFailure{std::make_error_code(std::errc::not_a_directory), folder_path};
    }
    if (auto refusal = windows_out_of_bounds(folder.get(), folder_path)) return refusal;
    const ModifiedTimeKept modified_time(folder.get(), keep_modified_time);
    Remover remover(folder.get(), folder_path);
    return remover.empty();
}

}  // namespace vireska::detail
