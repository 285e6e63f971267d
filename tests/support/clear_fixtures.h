#pragma once

// Fixtures shared by the tests that empty folders: a log writer that records every line (and
// can play a window that is gone), and a canary tree outside the folder that must survive.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "folders/log_writer.h"
#include "support/temp_dir.h"

namespace vireska::testing {

class RecordingLog : public LogWriter {
  public:
    RecordingLog() = default;
    // Throws WindowGone at the write with this index (0 for the first line), after recording it.
    explicit RecordingLog(std::size_t gone_at) : gone_at_(gone_at) {}

    void write(const std::string& text) override {
        lines.push_back(text);
        if (gone_at_ && lines.size() == *gone_at_ + 1) throw WindowGone{};
    }

    std::vector<std::string> lines;

  private:
    std::optional<std::size_t> gone_at_;
};

inline std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A directory holding a file and a subdirectory with a file; links in the folder under test
// point into it, and nothing may ever change it.
class Canary {
  public:
    explicit Canary(std::filesystem::path root) : root_(std::move(root)) {
        write_text(root_ / "keep.txt", "canary file");
        write_text(root_ / "sub" / "inner.txt", "canary inner file");
        expected_ = snapshot();
    }

    const std::filesystem::path& path() const { return root_; }

    // Every entry below the canary, with the content of the files, taken without following links.
    std::map<std::string, std::string> snapshot() const {
        namespace fs = std::filesystem;
        std::map<std::string, std::string> entries;
        std::error_code error;
        if (!fs::is_directory(fs::symlink_status(root_, error))) return entries;
        for (fs::recursive_directory_iterator it(root_, error), end; !error && it != end;
             it.increment(error)) {
            const auto status = it->symlink_status(error);
            const std::string relative = it->path().lexically_relative(root_).generic_string();
            entries[relative] = fs::is_regular_file(status) ? read_text(it->path())
                                : fs::is_directory(status)  ? "<dir>"
                                                            : "<other>";
        }
        return entries;
    }

    ::testing::AssertionResult intact() const {
        const auto now = snapshot();
        if (now == expected_) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the canary outside the folder changed: " << now.size() << " entries instead of "
               << expected_.size();
    }

  private:
    std::filesystem::path root_;
    std::map<std::string, std::string> expected_;
};

}  // namespace vireska::testing
