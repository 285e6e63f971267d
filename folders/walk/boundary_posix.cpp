// Where a folder leads, decided on what was opened: device and inode of the opened folder
// against those of the base folder and everything above it, never on path text, so ".", "..",
// chains of links and bind mounts are all seen through, and the descriptor that passed the
// check is the one the walk then uses.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "folders/folder_info.h"
#include "folders/walk/boundary.h"
#include "folders/walk/boundary_posix.h"
#include "folders/walk/check_calls_posix.h"
#include "folders/walk/descriptor_posix.h"
#include "folders/walk/open_directories_posix.h"

namespace fs = std::filesystem;

namespace vireska::detail {
namespace {

// Walking upwards needs no read right on the directories passed; O_PATH asks for none.
#ifdef O_PATH
constexpr int kUpwardFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kUpwardFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// The directory and everything above it, up to the root, through "..": 0, or -errno when a
// step fails, since a chain cut short would hide what lies above the cut.
int chain_upwards(int fd, std::vector<DirIdentity>& chain) {
    const CheckCalls& calls = check_calls();
    DirIdentity current;
    if (const int read = identity_of(fd, current); read < 0) return read;
    chain.push_back(current);
    const int first = calls.openat(fd, "..", kUpwardFlags);
    if (first < 0) return -errno;
    Descriptor here(first);
    for (;;) {
        DirIdentity parent;
        if (const int read = identity_of(here.get(), parent); read < 0) return read;
        if (parent == chain.back()) return 0;  // the root is its own parent
        chain.push_back(parent);
        const int up = calls.openat(here.get(), "..", kUpwardFlags);
        if (up < 0) return -errno;
        here.reset(up);
    }
}

// Every folder that encloses the base folder: those above it as the walk up finds them, and
// the folders its path names (which differ when a link lies on that path, such as a "Saved
// Games" that is a link to another disk). The base folder's own identity comes first. 0, or
// -errno.
int enclosing_folders_of(int base_fd, const fs::path& base_path,
                         std::vector<DirIdentity>& enclosing) {
    if (const int read = chain_upwards(base_fd, enclosing); read < 0) return read;
    std::error_code error;
    const fs::path absolute = fs::absolute(base_path, error);
    if (error) return -error.value();
    for (fs::path prefix = absolute.parent_path();; prefix = prefix.parent_path()) {
        struct stat status;
        if (check_calls().stat(prefix.c_str(), &status) != 0) return -errno;
        enclosing.push_back({status.st_dev, status.st_ino});
        if (prefix == prefix.parent_path()) return 0;
    }
}

fs::path resolved_path(int fd, const fs::path& folder_path) {
    std::error_code error;
    const fs::path through_proc =
        fs::read_symlink(fs::path("/proc/self/fd") / std::to_string(fd), error);
    if (!error) return through_proc;
    const fs::path canonical = fs::canonical(folder_path, error);
    return error ? folder_path : canonical;
}

// What the check of an opened folder found. A call that fails leaves nothing decided: `error`
// is then its errno, and the folder is refused.
struct Bounds {
    std::optional<OutOfBounds> out{};
    int error = 0;
};

Bounds bounds_of(int folder_fd, const fs::path& folder_path) {
    const CheckCalls& calls = check_calls();
    const fs::path named_base = folder_path.parent_path();
    const fs::path base_path = named_base.empty() ? fs::path(".") : named_base;
    const int base_fd = calls.open(base_path.c_str(), kUpwardFlags);
    if (base_fd < 0) return {std::nullopt, errno};
    const Descriptor base(base_fd);

    std::vector<DirIdentity> folder_chain;
    if (const int read = chain_upwards(folder_fd, folder_chain); read < 0) {
        return {std::nullopt, -read};
    }
    std::vector<DirIdentity> enclosing;
    if (const int read = enclosing_folders_of(base.get(), base_path, enclosing); read < 0) {
        return {std::nullopt, -read};
    }
    if (std::find(enclosing.begin(), enclosing.end(), folder_chain.front()) != enclosing.end()) {
        return {OutOfBounds::holds_base};
    }

    // Inside the base folder, the way in must be one of the five real folders. (A folder of
    // another name has no base folder, only a parent.) The folder is not the base itself,
    // which holds itself, so a base found in its chain has a way in below it.
    if (!is_folder_to_clear(folder_path.filename().string())) return {};
    const DirIdentity base_identity = enclosing.front();
    const auto at_base = std::find(folder_chain.begin(), folder_chain.end(), base_identity);
    if (at_base == folder_chain.end() || at_base == folder_chain.begin()) return {};
    const DirIdentity way_in = *(at_base - 1);
    int unreadable = 0;
    for (const std::string_view name : FOLDER_NAMES) {
        struct stat status;
        const std::string entry(name);
        if (calls.fstatat(base.get(), entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) unreadable = errno;
            continue;
        }
        if (S_ISDIR(status.st_mode) && DirIdentity{status.st_dev, status.st_ino} == way_in) {
            return {};
        }
    }
    // A name that could not be read may have been the way in.
    if (unreadable != 0) return {std::nullopt, unreadable};
    return {OutOfBounds::other_base_child};
}

}  // namespace

FolderInBounds open_folder_in_bounds(const fs::path& folder_path) {
    // The folder itself may be a link to a directory elsewhere; nothing below it is followed.
    const int fd = check_calls().open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {Descriptor(), FsFailure{system_error_code(errno), folder_path}};
    Descriptor folder(fd);
    const Bounds bounds = bounds_of(folder.get(), folder_path);
    if (bounds.error != 0) {
        return {Descriptor(),
                unchecked_bounds_failure(folder_path, system_error_code(bounds.error))};
    }
    if (bounds.out) {
        return {Descriptor(), out_of_bounds_failure(*bounds.out, folder_path,
                                                    resolved_path(folder.get(), folder_path))};
    }
    return {std::move(folder)};
}

std::optional<FsFailure> check_folder_in_bounds(const fs::path& folder_path) {
    return open_folder_in_bounds(folder_path).failure;
}

}  // namespace vireska::detail
