#pragma once

// Internal to the folders library, Windows only: which reparse points are links. Cloud
// placeholders and deduplicated files are reparse points that are not links.

#include <windows.h>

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

}  // namespace vireska::detail
