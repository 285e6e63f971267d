#pragma once

namespace vireska {

// Two implementations of the file-system work behind one seam: `posix` walks and deletes
// relative to open directory descriptors and never follows a link; `portable` uses
// std::filesystem with error codes and treats every Windows reparse point as a link.
enum class FsBackend { posix, portable };

// posix where the platform has it, portable on Windows.
FsBackend default_backend();

}  // namespace vireska
