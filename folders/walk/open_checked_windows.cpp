/*
 * Opens a listed subdirectory relative to its parent's handle and keeps the handle only if it
 * still matches the listing. The checks run on the opened handle itself, so what was checked is
 * what the caller receives. File IDs decide where they can be compared; otherwise final paths do.
 */
#include "folders/walk/open_checked_windows.h"

#include <utility>

#include "folders/walk/entry_kind_windows.h"
#include "folders/walk/walk_error.h"

namespace vireska::detail {

std::optional<std::wstring> final_path_text(HANDLE handle) {
    const FileCalls& calls = file_calls();
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            calls.final_path(handle, path.data(), static_cast<DWORD>(path.size()), 0);
        if (length == 0) return std::nullopt;
        // A length below the buffer size is the finished path without its NUL; otherwise it is the
        // size needed, NUL included. A 300-character path first yields 301, then 300 on the second
        // pass.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length);
    }
}

bool same_name(std::wstring_view a, std::wstring_view b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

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
    if (!parent_path || !entry_path) return true;
    std::wstring expected = *parent_path;
    // A drive root's path already ends in a backslash, and a doubled one would make the comparison
    // fail.
    if (!expected.ends_with(L'\\')) expected += L'\\';
    expected += name;
    return same_name(expected, *entry_path);
}

Opened<std::error_code> open_listed_directory(HANDLE parent, std::wstring_view name,
                                              const FileId& listed, ACCESS_MASK access) {
    Opened<NTSTATUS> opened = open_entry(parent, name, access, FILE_DIRECTORY_FILE);
    if (!opened.handle) {
        if (entry_gone(opened.error)) return {nullptr, WalkError::changed};
        return {nullptr, status_error(opened.error)};
    }
    HandleInfo info;
    // Short-circuit order matters: info is only read once handle_info has succeeded.
    if (handle_info(opened.handle.get(), listed.wide, info) != 0 ||
        windows_entry_kind(info.attributes, info.reparse_tag) != WindowsEntryKind::directory ||
        !holds_listed_entry(parent, name, listed, opened.handle.get(), info.id)) {
        return {nullptr, WalkError::changed};
    }
    return {std::move(opened.handle)};
}

}  // namespace vireska::detail
