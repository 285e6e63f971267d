#pragma once

namespace vireska {

// Three implementations of the file-system work behind one seam: `posix` walks and deletes
// relative to open directory descriptors and never follows a link; `windows` does the same
// relative to open directory handles, never through a reparse point; `portable` uses
// std::filesystem with error codes and treats every Windows reparse point as a link.
enum class FsBackend { posix, portable, windows };

// posix where the platform has it, windows on Windows.
FsBackend default_backend();

}  // namespace vireska
