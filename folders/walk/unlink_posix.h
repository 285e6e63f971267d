#pragma once

// Internal to the folders library, posix: reading a directory to empty it, and removing one of
// its entries unless it is a directory, relative to the directory's descriptor.

#include <dirent.h>
#include <fcntl.h>

#include <cstddef>
#include <string>
#include <system_error>
#include <vector>

namespace vireska::detail {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The entry's type without following a link; DT_UNKNOWN when it cannot be read, with errno set.
unsigned char type_at(int dir_fd, const char* name);

inline std::error_code system_error_code(int code) {
    return {code, std::system_category()};
}

// A directory's entries, read in full before any is handled. Names are kept in one buffer, so
// a large directory costs two allocations rather than one per entry.
struct Listing {
    struct Entry {
        std::size_t offset;  // of the name in `names`
        ino_t inode;
        unsigned char type;  // d_type; DT_UNKNOWN when the file system does not say
    };
    std::string names;
    std::vector<Entry> entries;

    const char* name(const Entry& entry) const { return names.data() + entry.offset; }

    // Reads the stream from its start; false with errno set when reading fails.
    bool read(DIR* stream);

    // Puts the entries not listed as directories first and returns how many they are.
    std::size_t sort_files_first();

    // Drops the first `files` entries, once removed, except those found to be directories.
    void drop_removed(std::size_t files);
};

enum class Unlinked { removed, directory, failed };

// Removes `name` from `dir_fd` unless it is a directory, without following a link; after
// `failed`, errno says why.
Unlinked unlink_unless_directory(int dir_fd, const char* name, unsigned char listed_type);

}  // namespace vireska::detail
