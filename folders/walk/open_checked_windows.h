#pragma once

// Internal to the folders library, Windows only: whether a handle holds the entry a listing
// named, decided on file IDs where the file system gives them and on final paths where it does
// not; and the one open of a listed directory that checks so.

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "folders/sys/file_id_windows.h"
#include "folders/sys/handle_windows.h"

namespace vireska::detail {

// Where the handle's file really is, every link on the way resolved, as the system writes it.
std::optional<std::wstring> final_path_text(HANDLE handle);

// Windows names match whatever their case.
bool same_name(std::wstring_view a, std::wstring_view b);

// Whether `handle`, just opened by `name` inside `parent`, holds the entry that the listing
// named there with the ID `listed`: the same file where both know its ID; where they do not,
// the file at the parent's own final path with the name added. Where the system tells neither
// (no IDs, and no final path, as for paths past MAX_PATH on some systems), the open itself is
// taken at its word: it named the entry inside the directory held, never through a reparse
// point, so it cannot lead outside; refusing there would fail every deep tree on such a drive.
bool holds_listed_entry(HANDLE parent, std::wstring_view name, const FileId& listed, HANDLE handle,
                        const FileId& opened);

// Opens the directory `name` inside `parent` as itself, with `access`, and keeps it only while
// it is still the directory that the listing named there with the ID `listed`. The error is the
// system's, or WalkError::changed where the entry has gone or is no longer that directory: an
// error_code rather than an NTSTATUS, as no status of the system names that.
Opened<std::error_code> open_listed_directory(HANDLE parent, std::wstring_view name,
                                              const FileId& listed, ACCESS_MASK access);

}  // namespace vireska::detail
