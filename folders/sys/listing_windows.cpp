#include "folders/sys/listing_windows.h"

#include <cstring>

#include "folders/sys/handle_windows.h"

namespace vireska::detail {
namespace {

template <class T>
T read_at(const std::byte* record, std::size_t offset) {
    T value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

}  // namespace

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
        extended_ = false;
    }
}

std::uint32_t DirectoryReader::next_offset(const std::byte* record) {
    // NextEntryOffset leads both record layouts.
    return read_at<std::uint32_t>(record, 0);
}

ListedEntry DirectoryReader::parse(const std::byte* record) {
    ListedEntry entry{};
    std::size_t name_offset = 0;
    std::uint32_t name_bytes = 0;
    if (extended_) {
        using Info = FILE_ID_EXTD_DIR_INFO;
        entry.attributes = read_at<DWORD>(record, offsetof(Info, FileAttributes));
        entry.reparse_tag = read_at<DWORD>(record, offsetof(Info, ReparsePointTag));
        entry.size = read_at<std::uint64_t>(record, offsetof(Info, EndOfFile));
        entry.id = FileId::widened(read_at<FILE_ID_128>(record, offsetof(Info, FileId)));
        name_bytes = read_at<DWORD>(record, offsetof(Info, FileNameLength));
        name_offset = offsetof(Info, FileName);
    } else {
        using Info = FILE_ID_BOTH_DIR_INFO;
        entry.attributes = read_at<DWORD>(record, offsetof(Info, FileAttributes));
        // This layout carries a reparse point's tag where the extended attributes' size goes.
        if ((entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            entry.reparse_tag = read_at<DWORD>(record, offsetof(Info, EaSize));
        }
        entry.size = read_at<std::uint64_t>(record, offsetof(Info, EndOfFile));
        entry.id = FileId::narrow(read_at<std::uint64_t>(record, offsetof(Info, FileId)));
        name_bytes = read_at<DWORD>(record, offsetof(Info, FileNameLength));
        name_offset = offsetof(Info, FileName);
    }
    const std::byte* name = record + name_offset;
    const std::size_t length = name_bytes / sizeof(wchar_t);
    if (reinterpret_cast<std::uintptr_t>(name) % alignof(wchar_t) == 0) {
        entry.name = std::wstring_view(reinterpret_cast<const wchar_t*>(name), length);
    } else {
        name_.resize(length);
        std::memcpy(name_.data(), name, length * sizeof(wchar_t));
        entry.name = name_;
    }
    return entry;
}

}  // namespace vireska::detail
