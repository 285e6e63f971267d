#pragma once

// Internal to the folders library, Windows only: the chain of directory handles a walk is
// inside, kept to a bounded number of open handles whatever the depth.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "folders/sys/file_id_windows.h"
#include "folders/sys/handle_windows.h"

namespace vireska::detail {

// Handles kept open for the directories of one chain below its start.
inline constexpr std::size_t kOpenLevels = 48;

// The directories a walk is inside, from its start down, each opened by name from the one
// above and recorded with its file ID. The start and the deepest kOpenLevels keep their
// handles; a closed one is opened again name by name from the start and must be the same
// directory it was, so any depth works with a few handles and no long paths.
class DirectoryChain {
  public:
    // `start` stays open, and owned by the caller, for the life of the chain.
    explicit DirectoryChain(HANDLE start) : start_(start) {}

    std::size_t depth() const { return levels_.size(); }

    // Goes down into `name` of the deepest directory, just opened as `handle` with `access`.
    void enter(UniqueHandle handle, std::wstring name, FileId id, ACCESS_MASK access);
    // Goes back up, closing the deepest directory's handle.
    void leave();

    // The deepest directory's handle (the start's at depth 0), opened again if it had been
    // closed; nullptr with `error` set when it cannot be reached again as the same directory.
    // The error is the system's or WalkError::moved, which no Win32 error or NTSTATUS names.
    HANDLE deepest(std::error_code& error);

    // `start_path`, the names of the directories entered, then `name`: for messages only.
    std::filesystem::path path(const std::filesystem::path& start_path,
                               std::wstring_view name = {}) const;

  private:
    struct Level {
        UniqueHandle handle;
        std::wstring name;
        FileId id;
        ACCESS_MASK access;
    };

    HANDLE start_;
    std::vector<Level> levels_;
    std::size_t closed_ = 0;  // levels_[0, closed_) have had their handles closed
};

}  // namespace vireska::detail
