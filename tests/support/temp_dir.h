#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vireska::testing {

// A fresh directory under the system's temporary folder, removed with everything below it
// (permissions restored first) when the object goes.
class TempDir {
  public:
    explicit TempDir(std::string_view label = "vireska");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return path_ / relative;
    }

  private:
    std::filesystem::path path_;
};

// On Windows, an absolute `path` in its \\?\ form, which the file calls (std::filesystem's
// too) take past MAX_PATH; elsewhere `path` itself. The files are written in that form.
std::filesystem::path without_length_limit(const std::filesystem::path& path);

// Writes a file of `size` bytes, creating parent folders. Sparse files cost no disk space.
void write_file(const std::filesystem::path& file, std::uint64_t size = 0, bool sparse = false);
// Writes a file holding exactly `content`.
void write_text(const std::filesystem::path& file, std::string_view content);

// Sets the time a file or folder was last written to `age` ago.
void date_back(const std::filesystem::path& path, std::chrono::hours age);

// Gives back read, write and search rights on everything below `root`, so it can be removed.
void restore_permissions(const std::filesystem::path& root);

// True when the process can read anything regardless of permissions (root on POSIX).
bool running_as_superuser();

}  // namespace vireska::testing
