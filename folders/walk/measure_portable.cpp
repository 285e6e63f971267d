// The std::filesystem walk: the reference the other walks are compared with, selectable on
// every platform (see fs_backend.h). Every failure comes back as an error code; nothing here
// throws past get_folder_size.
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "folders/sys/thread_count.h"
#include "folders/walk/backends.h"
#include "folders/walk/walk_queue.h"

#ifdef _WIN32
#include "folders/walk/entry_kind_windows.h"
#endif

namespace fs = std::filesystem;

namespace vireska::detail {
namespace {

enum class EntryKind { link, directory, other };

EntryKind kind_of(const fs::directory_entry& entry) {
#ifdef _WIN32
    // Junctions and mount points are not symbolic links to std::filesystem, yet they lead out of
    // the tree just the same.
    const DWORD attributes = ::GetFileAttributesW(entry.path().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::other;
    // The attributes carry no reparse tag, so every reparse point counts as a link here.
    switch (windows_entry_kind(attributes, 0)) {
        case WindowsEntryKind::link:
            return EntryKind::link;
        case WindowsEntryKind::directory:
            return EntryKind::directory;
        case WindowsEntryKind::file:
            break;
    }
    return EntryKind::other;
#else
    std::error_code error;
    const fs::file_status status = entry.symlink_status(error);
    if (error) return EntryKind::other;
    if (fs::is_symlink(status)) return EntryKind::link;
    return fs::is_directory(status) ? EntryKind::directory : EntryKind::other;
#endif
}

// The bytes of the files directly in `directory`; its subdirectories are queued. Nothing of it
// counts unless its listing is read to the end.
std::uint64_t measure_directory(const fs::path& directory, WalkQueue<fs::path>& queue) {
    std::error_code error;
    fs::directory_iterator entries(directory, error);
    if (error) return 0;

    std::uint64_t bytes = 0;
    std::vector<fs::path> subdirs;
    for (const fs::directory_iterator end; entries != end;) {
        const fs::directory_entry& entry = *entries;
        switch (kind_of(entry)) {
            case EntryKind::link:
                break;  // never counted, never entered
            case EntryKind::directory:
                subdirs.push_back(entry.path());
                break;
            case EntryKind::other:
                // Special files have no length to std::filesystem; the platforms report 0.
                std::error_code size_error;
                if (const std::uintmax_t size = fs::file_size(entry.path(), size_error);
                    !size_error) {
                    bytes += size;
                }
                break;
        }
        entries.increment(error);
        if (error) return 0;
    }
    for (fs::path& subdir : subdirs) queue.push(std::move(subdir));
    return bytes;
}

}  // namespace

std::uint64_t portable_folder_size(const fs::path& start_path, unsigned threads) {
    try {
        std::error_code error;
        // Follows links: a start that is a link to a directory is measured through it.
        if (!fs::exists(start_path, error)) return 0;
        WalkQueue<fs::path> queue;
        queue.push(start_path);
        auto work = [&queue](fs::path& directory) { return measure_directory(directory, queue); };
        return queue.run(walk_thread_count(threads), work);
    } catch (...) {
        return 0;
    }
}

}  // namespace vireska::detail
