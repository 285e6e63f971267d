/*
 * Answers which directory a path names and what it contains, on Windows. The listing asks for the
 * identity first, so a path that is no directory yields nothing before any iteration starts.
 */
#include "folders/folder_identity.h"
#include "folders/windows_handles.h"

#include <system_error>

namespace vireska {

std::optional<FolderIdentity> directory_identity(const std::filesystem::path& path) {
    DWORD error = 0;
    const detail::UniqueHandle handle = detail::open_path(path, FILE_READ_ATTRIBUTES, error);
    if (!handle) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(handle.get(), &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return std::nullopt;
    }
    const std::optional<detail::FileIdentity> identity = detail::file_identity(handle.get());
    // The directory is there but its id is unknown, so the result is a value marked false, not
    // nullopt; list_directory then still lists it.
    if (!identity || !identity->id.known()) return FolderIdentity{0, 0, 0, false};
    // A 32-bit serial is the low half of the 64-bit one; one volume reads the same either way.
    return FolderIdentity{identity->volume & 0xFFFFFFFFu, identity->id.low, identity->id.high,
                          true};
}

std::optional<DirectoryListing> list_directory(const std::filesystem::path& path) {
    std::optional<FolderIdentity> identity = directory_identity(path);
    if (!identity) return std::nullopt;
    DirectoryListing listing{*identity, {}};
    std::error_code error;
    std::filesystem::directory_iterator entries(path, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        // Unlike readdir, directory_iterator leaves out "." and "..", so no filter is needed.
        listing.names.push_back(entries->path().filename());
    }
    return listing;
}

}  // namespace vireska
