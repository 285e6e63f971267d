#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "folders/folder_identity.h"

namespace vireska {
namespace {

FolderIdentity identity_of(const struct stat& status) {
    return FolderIdentity{static_cast<std::uint64_t>(status.st_dev),
                          static_cast<std::uint64_t>(status.st_ino), 0, true};
}

}  // namespace

std::optional<FolderIdentity> directory_identity(const std::filesystem::path& path) {
    // One stat, following links: it answers both whether a directory is there and which one.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
    return identity_of(status);
}

std::optional<DirectoryListing> list_directory(const std::filesystem::path& path) {
    // The start-up search lists thousands of these in a crowded home: one lookup of the path,
    // where a stat and then a listing would take two.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    struct stat status {};
    DIR* directory = ::fstat(descriptor, &status) == 0 ? ::fdopendir(descriptor) : nullptr;
    if (directory == nullptr) {
        ::close(descriptor);
        return std::nullopt;
    }
    DirectoryListing listing{identity_of(status), {}};
    while (const dirent* entry = ::readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        listing.names.emplace_back(entry->d_name);
    }
    ::closedir(directory);
    return listing;
}

}  // namespace vireska
