#pragma once

// Which directory a path leads to, every link on the way followed: device and inode on POSIX
// systems, volume serial number and file ID on Windows. Two paths that reach one folder (through
// a link, or through Steam's ~/.steam/steam beside ~/.local/share/Steam) have one identity.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace vireska {

struct FolderIdentity {
    std::uint64_t volume = 0;
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    // False where the file system gives no file ID (some network shares): such a folder is never
    // taken for another.
    bool known = true;
};

// The folders met so far, by identity: each lookup costs a logarithm of their number, so
// thousands of folders cost about as much as their listings.
class FoldersSeen {
  public:
    // True the first time a folder is met; one whose identity is not known is always new.
    bool first_visit(const FolderIdentity& identity) {
        return !identity.known ||
               seen_.insert({identity.volume, identity.low, identity.high}).second;
    }

  private:
    std::set<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> seen_;
};

// The identity of the directory at `path`; nullopt when there is none there, when it is not a
// directory, or when it cannot be asked about.
std::optional<FolderIdentity> directory_identity(const std::filesystem::path& path);

// A directory's identity and the names directly inside it, in the order the system lists them,
// from one opening of it; nullopt as for directory_identity.
struct DirectoryListing {
    FolderIdentity identity;
    std::vector<std::filesystem::path> names;
};
std::optional<DirectoryListing> list_directory(const std::filesystem::path& path);

}  // namespace vireska
