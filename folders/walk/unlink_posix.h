#pragma once

// Internal to the folders library, posix: reading a directory to empty it, and removing one of
// its entries unless it is a directory, relative to the directory's descriptor. Failures are
// returned as -errno, as in open_directories_posix.h.

#include <dirent.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vireska::detail {

// The entry's type (a DT_ value) without following a link, or -errno when it cannot be read.
int type_at(int dir_fd, const char* name);

// A directory's entries, read in full before any is handled. Names are kept in one buffer, so
// a large directory costs two allocations rather than one per entry. (The measuring walk keeps
// a listing of its own, MeasureListing, split into files and subdirectories as it is read and
// carrying the sizes already known; both read through read_entries.)
struct InodeListing {
    struct Entry {
        std::size_t offset;  // of the name in `names`
        ino_t inode;
        unsigned char type;  // d_type; DT_UNKNOWN when the file system does not say
    };
    std::string names;
    std::vector<Entry> entries;

    const char* name(const Entry& entry) const { return names.data() + entry.offset; }

    // Reads the stream from its start; 0, or -errno when reading fails.
    int read(DIR* stream);

    // Puts the entries not listed as directories first and returns how many they are.
    std::size_t sort_files_first();

    // Drops the first `files` entries, once removed, except those found to be directories.
    void drop_removed(std::size_t files);
};

// What unlink_unless_directory did, when it did not fail.
constexpr int kUnlinked = 0;
constexpr int kLeftDirectory = 1;

// Removes `name` from `dir_fd` unless it is a directory, without following a link: kUnlinked
// (also when it was gone already), kLeftDirectory, or -errno.
int unlink_unless_directory(int dir_fd, const char* name, unsigned char listed_type);

}  // namespace vireska::detail
