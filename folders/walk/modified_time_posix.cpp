#include "folders/walk/modified_time_posix.h"

namespace vireska::detail {

ModifiedTimeKept::ModifiedTimeKept(int folder_fd, bool keep) {
    struct stat status {};
    if (!keep || ::fstat(folder_fd, &status) != 0) return;
    folder_fd_ = folder_fd;
    modified_ = status.st_mtim;
}

ModifiedTimeKept::~ModifiedTimeKept() {
    if (folder_fd_ < 0) return;
    // Only the modification time; the access time stays as the system keeps it. A folder of
    // another owner's may refuse: it is emptied all the same, only its time has moved.
    const struct timespec times[2] = {{0, UTIME_OMIT}, modified_};
    (void)::futimens(folder_fd_, times);
}

}  // namespace vireska::detail
