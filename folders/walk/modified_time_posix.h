#pragma once

// Internal to the folders library: a folder's modification time, put back once the folder has
// been emptied. The game folder's Logs tells when the game was last played, and a cleanup is no
// game session.

#include <sys/stat.h>

namespace vireska::detail {

class ModifiedTimeKept {
  public:
    // Reads the time of the folder open as `folder_fd` now, when `keep`; the descriptor must
    // stay open until this object goes.
    ModifiedTimeKept(int folder_fd, bool keep);
    // Puts it back through the same descriptor, so no name is looked up again.
    ~ModifiedTimeKept();
    ModifiedTimeKept(const ModifiedTimeKept&) = delete;
    ModifiedTimeKept& operator=(const ModifiedTimeKept&) = delete;

  private:
    int folder_fd_ = -1;
    struct timespec modified_ {};
};

}  // namespace vireska::detail
