#pragma once

namespace vireska {

// The walks that measure a folder: `posix` relative to open directory descriptors, never
// following a link; `windows` the same relative to open directory handles, never through a
// link; `portable` on std::filesystem, the plain reference the others are compared with, which
// treats every Windows reparse point as a link. Emptying has no choice: each platform has one
// emptier, posix or windows, which cannot be led out of the folder.
enum class FsBackend { posix, portable, windows };

// posix where the platform has it, windows on Windows.
FsBackend default_backend();

}  // namespace vireska
