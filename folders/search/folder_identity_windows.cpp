#include "folders/search/folder_identity.h"
#include "folders/sys/file_id_windows.h"
#include "folders/sys/handle_windows.h"
#include "folders/sys/listing_windows.h"

#include <system_error>

namespace vireska {

namespace {

std::optional<FolderIdentity> identity_of(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return std::nullopt;
    }
    const std::optional<detail::FileIdentity> identity = detail::file_identity(handle);
    if (!identity || !identity->id.known()) return FolderIdentity{0, 0, 0, false};
    // A 32-bit serial is the low half of the 64-bit one; one volume reads the same either way.
    return FolderIdentity{identity->volume & 0xFFFFFFFFu, identity->id.low, identity->id.high,
                          true};
}

}  // namespace

std::optional<FolderIdentity> directory_identity(const std::filesystem::path& path) {
    const detail::UniqueHandle handle = detail::open_path(path, FILE_READ_ATTRIBUTES).handle;
    if (!handle) return std::nullopt;
    return identity_of(handle.get());
}

// Listed through the handle that was checked: std::filesystem cannot list a folder whose path
// is longer than MAX_PATH here.
std::optional<DirectoryListing> list_directory(const std::filesystem::path& path) {
    const detail::UniqueHandle handle = detail::open_path(path, FILE_LIST_DIRECTORY).handle;
    if (!handle) return std::nullopt;
    const std::optional<FolderIdentity> identity = identity_of(handle.get());
    if (!identity) return std::nullopt;
    DirectoryListing listing{*identity, {}};
    detail::DirectoryReader reader;
    reader.read(handle.get(), [&listing](const detail::ListedEntry& entry) {
        listing.names.emplace_back(entry.name);
    });
    return listing;
}

}  // namespace vireska
