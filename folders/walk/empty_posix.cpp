// Emptying a folder relative to open directory descriptors: the folder's own entries one by one
// in listing order, each subfolder by a TreeRemover (which shares it among threads as
// ClearOptions says), so a subfolder that fails leaves everything listed after it in place.
// The first failure stops every thread at its next name. All the threads of one call draw their
// directory descriptors from one budget, so depth and thread count never add up to running out
// of descriptors.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <system_error>

#include "folders/sys/helper_threads.h"
#include "folders/sys/thread_count.h"
#include "folders/walk/backends.h"
#include "folders/walk/boundary_posix.h"
#include "folders/walk/descriptor_budget_posix.h"
#include "folders/walk/descriptor_posix.h"
#include "folders/walk/modified_time_posix.h"
#include "folders/walk/mount_key_linux.h"
#include "folders/walk/open_directories_posix.h"
#include "folders/walk/tree_remover_posix.h"
#include "folders/walk/unlink_posix.h"
#include "folders/walk/walk_queue.h"

namespace fs = std::filesystem;

namespace vireska::detail {
namespace {

// Directory descriptors one call holds at most, besides the folder's own: 48 levels and the one
// being opened.
constexpr std::size_t kMostEmptyingDescriptors = 49;

// Handles one entry lying directly in the folder: files and links of every kind are removed as
// entries, directories with everything below them, special entries stay. The type is read
// again when the entry changed under us, a bounded number of times. A mount point met is kept
// and recorded in `kept_mount` (the first one only); the caller goes on with the next entry.
std::optional<FsFailure> handle_entry(const Removal& removal, int folder_fd,
                                      const fs::path& folder_path, const char* name,
                                      unsigned char listed_type,
                                      std::optional<FsFailure>& kept_mount) {
    unsigned char type = listed_type;
    int last_error = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (type == DT_UNKNOWN) {
            const int read = type_at(folder_fd, name);
            if (read < 0 && read != -ENOENT) {
                return FsFailure{system_error_code(-read), folder_path / name};
            }
            // Vanished, as far as the type says: removing the name settles it either way.
            type = static_cast<unsigned char>(read == -ENOENT ? int{DT_REG} : read);
        }
        if (type == DT_REG || type == DT_LNK) {
            if (::unlinkat(folder_fd, name, 0) == 0 || errno == ENOENT) return std::nullopt;
            last_error = errno;
            if (last_error != EISDIR && last_error != EPERM) break;
            type = DT_UNKNOWN;  // perhaps a directory now
            continue;
        }
        if (type == DT_DIR) {
            // Nothing else holds descriptors of the pool between the folder's entries.
            if (!removal.directories.pool().take(kLeastPerThread)) {
                return FsFailure{system_error_code(EMFILE), folder_path / name};
            }
            const Reserved reserved(removal.directories.pool(), kLeastPerThread);
            TreeRemover remover(removal, folder_fd, folder_path, kLeastPerThread);
            const TreeRemover::Start start = remover.remove(name);
            if (!kept_mount) kept_mount = remover.kept_mount();
            switch (start) {
                case TreeRemover::Start::removed:
                    return std::nullopt;
                case TreeRemover::Start::failed:
                    // Every failure stops the removal where it is met and is reported from
                    // there; a stop without one would be a fault of ours, not a success.
                    if (remover.failure()) return remover.failure();
                    return FsFailure{std::make_error_code(std::errc::operation_canceled),
                                     folder_path / name};
                case TreeRemover::Start::not_a_directory:
                    last_error = ENOTDIR;
                    type = DT_UNKNOWN;
                    continue;
            }
        }
        return std::nullopt;  // device, socket or pipe directly in the folder: left in place
    }
    return FsFailure{system_error_code(last_error), folder_path / name};
}

std::optional<FsFailure> empty_folder(const fs::path& folder_path, unsigned threads,
                                      std::size_t paired_from, bool keep_modified_time) {
    // Only the folder itself may be reached through a link; nothing below it is.
    FolderInBounds folder = open_folder_in_bounds(folder_path);
    if (folder.failure) return folder.failure;
    const int folder_fd = folder.fd.get();
    StartMount folder_mount;
    DirIdentity identity;
    if (const int read = folder_mount.read(folder_fd, identity); read < 0) {
        return FsFailure{system_error_code(-read), folder_path};
    }
    const DirectoryStream stream = stream_of(folder.fd);
    if (stream == nullptr) return FsFailure{system_error_code(errno), folder_path};
    // Put back after everything below is gone, before the stream closes the descriptor.
    const ModifiedTimeKept modified_time(folder_fd, keep_modified_time);

    // The listing is taken once, before anything is removed, and handled in the order the file
    // system gave it: entries created afterwards stay.
    InodeListing listing;
    std::optional<FsFailure> failure;
    std::optional<FsFailure> kept_mount;
    OpenDirectories directories(kMostEmptyingDescriptors);
    // Joined when the call returns, however it returns.
    const unsigned thread_count = posix_emptying_threads(threads);
    HelperThreads helpers(thread_count - 1);
    std::atomic<bool> stopped{false};
    HelperThreads* const shared_with = thread_count > 1 ? &helpers : nullptr;
    const Removal removal{directories, shared_with,  thread_count,
                          paired_from, folder_mount, stopped};
    if (const int read = listing.read(stream.get()); read < 0) {
        failure = FsFailure{system_error_code(-read), folder_path};
    }
    for (std::size_t i = 0; !failure && i < listing.entries.size(); ++i) {
        const InodeListing::Entry& entry = listing.entries[i];
        failure = handle_entry(removal, folder_fd, folder_path, listing.name(entry), entry.type,
                               kept_mount);
    }
    return failure ? failure : kept_mount;
}

}  // namespace

// Eight threads, whatever the processors: removing waits in the kernel (on the file system's
// journal) as much as it works, so eight still gained on the nested tree with two processors or
// one, while on fifteen, threads beyond eight made the reference and flat trees slower than
// eight (and at times than one thread). No more than the descriptor budget can give their least
// at once: those beyond it could never take part.
unsigned posix_emptying_threads(unsigned requested) {
    if (requested != 0) return walk_thread_count(requested);
    constexpr unsigned kThreads = 8;
    const std::size_t seats = descriptor_budget(kMostEmptyingDescriptors) / kLeastPerThread;
    return static_cast<unsigned>(std::clamp<std::size_t>(kThreads, 1, seats));
}

// Running out of memory anywhere in the removal, on whichever thread, ends up here as the
// folder's failure; the helpers have stopped and been joined by then.
std::optional<FsFailure> posix_empty_folder(const fs::path& folder_path, unsigned threads,
                                            std::size_t paired_from, bool keep_modified_time) {
    try {
        return empty_folder(folder_path, threads, paired_from, keep_modified_time);
    } catch (const std::bad_alloc&) {
        return FsFailure{system_error_code(ENOMEM), folder_path};
    }
}

}  // namespace vireska::detail
