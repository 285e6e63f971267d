#include <algorithm>

#include "folders/walk/mount_key_linux.h"

namespace vireska::detail {

int StartMount::read(int start_fd, DirIdentity& identity) {
    start_fd_ = start_fd;
    return mount_key_of(start_fd, start_, identity);
}

MountAnswer StartMount::answer(int fd, DirIdentity& identity, int& error) const {
    MountKey key;
    if (const int read = mount_key_of(fd, key, identity); read < 0) {
        error = -read;
        return MountAnswer::unknown;
    }
    if (key.device != start_.device) return MountAnswer::other;
    if (key.has_mount_id && start_.has_mount_id) {
        return key.mount_id == start_.mount_id ? MountAnswer::same : MountAnswer::other;
    }
    std::call_once(points_read_,
                   [this] { points_error_ = mount_points_below(start_fd_, points_); });
    if (points_error_ < 0) {
        error = -points_error_;
        return MountAnswer::unknown;
    }
    const bool mounted_on = std::binary_search(points_.begin(), points_.end(), identity);
    return mounted_on ? MountAnswer::other : MountAnswer::same;
}

}  // namespace vireska::detail
