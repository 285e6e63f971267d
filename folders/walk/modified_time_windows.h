#pragma once

// Internal to the folders library: a folder's modification time, put back once the folder has
// been emptied. The game folder's Logs tells when the game was last played, and a cleanup is no
// game session.

#include <windows.h>

namespace vireska::detail {

class ModifiedTimeKept {
  public:
    // Reads the time of the folder open as `folder` now, when `keep`; the handle must stay open
    // until this object goes.
    ModifiedTimeKept(HANDLE folder, bool keep);
    // Puts it back through a handle opened relative to `folder`, so no path is looked up again.
    ~ModifiedTimeKept();
    ModifiedTimeKept(const ModifiedTimeKept&) = delete;
    ModifiedTimeKept& operator=(const ModifiedTimeKept&) = delete;

  private:
    HANDLE folder_ = nullptr;
    LARGE_INTEGER modified_{};
};

}  // namespace vireska::detail
