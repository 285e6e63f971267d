#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#ifdef __linux__
#include <sys/syscall.h>

#include <array>
#include <cstddef>
#endif

#include "folders/search/folder_identity.h"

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
    // The start-up search lists thousands of these in a crowded home, nearly all empty, and on a
    // virtual machine every system call counts: one lookup of the path, then only the listing.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        ::close(descriptor);
        return std::nullopt;
    }
    DirectoryListing listing{identity_of(status), {}};
    const auto add = [&listing](const char* name) {
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
            listing.names.emplace_back(name);
    };
#ifdef __linux__
    // Straight from the kernel: fdopendir would ask again what the descriptor is.
    alignas(8) std::array<char, 16 * 1024> buffer;
    for (;;) {
        const long bytes = ::syscall(SYS_getdents64, descriptor, buffer.data(), buffer.size());
        if (bytes <= 0) break;  // the end, or a failure part-way: what was read stands
        for (long at = 0; at < bytes;) {
            struct linux_dirent64 {
                ino64_t d_ino;
                off64_t d_off;
                unsigned short d_reclen;
                unsigned char d_type;
                char d_name[1];
            };
            const auto* entry = reinterpret_cast<const linux_dirent64*>(buffer.data() + at);
            add(entry->d_name);
            at += entry->d_reclen;
        }
    }
    ::close(descriptor);
#else
    DIR* directory = ::fdopendir(descriptor);
    if (directory == nullptr) {
        ::close(descriptor);
        return listing;
    }
    while (const dirent* entry = ::readdir(directory)) add(entry->d_name);
    ::closedir(directory);
#endif
    return listing;
}

}  // namespace vireska
