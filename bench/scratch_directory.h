#pragma once

#include <filesystem>
#include <string_view>

namespace vireska::bench {

// A fresh directory in the system's temporary folder, removed with everything in it at the end.
class ScratchDirectory {
  public:
    explicit ScratchDirectory(std::string_view label);
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace vireska::bench
