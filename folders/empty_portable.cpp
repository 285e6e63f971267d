// Emptying a folder with std::filesystem and error codes. Every entry's own type is read,
// without following it, right before it is removed or entered; on Windows every reparse point
// (symbolic link, junction, mount point) counts as a link: cleaners that walked into junctions
// have wiped users' documents. The walk keeps its own stack, so depth costs heap, not call
// frames; it is not immune to an entry swapped between the check and the use, which the posix
// and windows backends are.
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "folders/backends.h"

#ifdef _WIN32
#include "folders/windows_handles.h"
#endif

namespace fs = std::filesystem;

namespace vireska::detail {
namespace {

enum class Kind { gone, link, file, directory, special };

#ifdef _WIN32

std::error_code last_error() {
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

bool not_found(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// The entry's own attributes: the runtime's symlink_status is not trusted to call a junction a
// link.
Kind kind_of(const fs::path& path, std::error_code& error) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = ::GetLastError();
        if (not_found(code)) return Kind::gone;
        error.assign(static_cast<int>(code), std::system_category());
        return Kind::gone;
    }
    // The attributes carry no reparse tag, so every reparse point counts as a link here.
    switch (windows_entry_kind(attributes, 0)) {
        case WindowsEntryKind::link:
            return Kind::link;
        case WindowsEntryKind::directory:
            return Kind::directory;
        case WindowsEntryKind::file:
            break;
    }
    return Kind::file;
}

// Removes the entry itself: a file, a link or junction (never its target), an empty directory.
void remove_entry(const fs::path& path, std::error_code& error) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = ::GetLastError();
        if (!not_found(code)) error.assign(static_cast<int>(code), std::system_category());
        return;
    }
    const BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(path.c_str())
                                                                 : ::DeleteFileW(path.c_str());
    if (!removed && !not_found(::GetLastError())) error = last_error();
}

#else

Kind kind_of(const fs::path& path, std::error_code& error) {
    const fs::file_status status = fs::symlink_status(path, error);
    switch (status.type()) {
        case fs::file_type::not_found:
            error.clear();
            return Kind::gone;
        case fs::file_type::symlink:
            return Kind::link;
        case fs::file_type::regular:
            return Kind::file;
        case fs::file_type::directory:
            return Kind::directory;
        default:
            return error ? Kind::gone : Kind::special;
    }
}

// Removes the entry itself: a file, a link (never its target), a special entry, an empty
// directory. An entry that is gone already is no failure.
void remove_entry(const fs::path& path, std::error_code& error) {
    fs::remove(path, error);
}

#endif

// Removes `root` with everything below it. Each directory is listed with one open handle,
// its files and links removed on the way, and its subdirectories queued on the heap; a
// directory is removed once everything queued after it is gone.
std::optional<FsFailure> remove_tree(const fs::path& root) {
    struct Pending {
        fs::path directory;
        bool listed = false;
    };
    std::vector<Pending> pending;
    pending.push_back({root});
    std::error_code error;

    while (!pending.empty()) {
        if (pending.back().listed) {
            const fs::path directory = std::move(pending.back().directory);
            pending.pop_back();
            remove_entry(directory, error);
            if (error) return FsFailure{error, directory};
            continue;
        }
        pending.back().listed = true;
        const fs::path directory = pending.back().directory;

        // Looked at again right before entering: a directory queued a while ago may have been
        // replaced by a link since, and a link is only ever removed as a link.
        const Kind now = kind_of(directory, error);
        if (error) return FsFailure{error, directory};
        if (now != Kind::directory) {
            pending.pop_back();
            if (now != Kind::gone) remove_entry(directory, error);
            if (error) return FsFailure{error, directory};
            continue;
        }

        fs::directory_iterator it(directory, error);
        if (error) return FsFailure{error, directory};
        for (; it != fs::directory_iterator(); it.increment(error)) {
            const fs::path entry = it->path();
            const Kind kind = kind_of(entry, error);
            if (error) return FsFailure{error, entry};
            if (kind == Kind::directory) {
                pending.push_back({entry});
            } else if (kind != Kind::gone) {
                remove_entry(entry, error);
                if (error) return FsFailure{error, entry};
            }
        }
        if (error) return FsFailure{error, directory};
    }
    return std::nullopt;
}

}  // namespace

std::optional<FsFailure> portable_remove_contents(const fs::path& folder_path) {
    std::error_code error;

    // The listing is taken once, before anything is removed: entries created afterwards stay.
    std::vector<fs::path> entries;
    fs::directory_iterator it(folder_path, error);
    if (error) return FsFailure{error, folder_path};
    for (; it != fs::directory_iterator(); it.increment(error)) entries.push_back(it->path());
    if (error) return FsFailure{error, folder_path};

    for (const fs::path& entry : entries) {
        const Kind kind = kind_of(entry, error);
        if (error) return FsFailure{error, entry};
        if (kind == Kind::link || kind == Kind::file) {
            remove_entry(entry, error);
            if (error) return FsFailure{error, entry};
        } else if (kind == Kind::directory) {
            if (auto failure = remove_tree(entry)) return failure;
        }
        // A special entry lying directly in the folder stays, and so does one that vanished.
    }
    return std::nullopt;
}

}  // namespace vireska::detail
