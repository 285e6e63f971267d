#pragma once

// Internal to the folders library, Windows only: directory listings read through a handle, with
// each entry's attributes, reparse tag, size and file ID.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "folders/sys/file_calls_windows.h"  // and with it <windows.h> and <winternl.h>
#include "folders/sys/file_id_windows.h"

namespace vireska::detail {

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

}  // namespace vireska::detail
