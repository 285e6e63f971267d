// The handle-relative walk for Windows. Each directory is opened by its name inside the handle
// of its parent, as itself and never through a link, and must be the directory the parent's
// listing named, so no path is resolved twice and depth is no limit. Sizes and types come from
// the listings themselves: no file is ever opened, where a walk on std::filesystem opens every
// file once more to learn its size. A cloud placeholder counts with the size its listing gives,
// whether or not its data is on the disk.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "folders/sys/file_id_windows.h"
#include "folders/sys/handle_windows.h"
#include "folders/sys/listing_windows.h"
#include "folders/sys/thread_count.h"
#include "folders/walk/backends.h"
#include "folders/walk/boundary_windows.h"
#include "folders/walk/entry_kind_windows.h"
#include "folders/walk/handle_chain_windows.h"
#include "folders/walk/open_checked_windows.h"
#include "folders/walk/walk_queue.h"

namespace fs = std::filesystem;

namespace vireska::detail {
namespace {

constexpr ACCESS_MASK kListAccess = FILE_LIST_DIRECTORY;

struct Subdirectory {
    std::wstring name;
    FileId id;
};

// A directory being walked: the subdirectories its listing named, and the next one to enter.
struct Level {
    std::vector<Subdirectory> subdirectories;
    std::size_t next = 0;
};

// Lists `directory` into `level` and adds the bytes of its files to `bytes`; false, adding
// nothing, unless the listing is read to the end. Links of every kind add nothing and are not
// entered.
bool list(HANDLE directory, DirectoryReader& reader, Level& level, std::uint64_t& bytes) {
    std::uint64_t files = 0;
    const DWORD error = reader.read(directory, [&](const ListedEntry& entry) {
        switch (windows_entry_kind(entry.attributes, entry.reparse_tag)) {
            case WindowsEntryKind::link:
                break;
            case WindowsEntryKind::directory:
                level.subdirectories.push_back({std::wstring(entry.name), entry.id});
                break;
            case WindowsEntryKind::file:
                files += entry.size;
                break;
        }
    });
    if (error != 0) return false;
    bytes += files;
    return true;
}

// Opens the subdirectory as itself; empty unless it is still the directory that was listed.
UniqueHandle open_subdirectory(HANDLE parent, const Subdirectory& subdirectory) {
    return open_listed_directory(parent, subdirectory.name, subdirectory.id, kListAccess).handle;
}

// Depth first, with the stack of levels on the heap and the handles in a bounded chain.
std::uint64_t walk(HANDLE start) {
    DirectoryReader reader;
    DirectoryChain chain(start);
    std::vector<Level> levels(1);
    std::uint64_t bytes = 0;
    if (!list(start, reader, levels.back(), bytes)) return 0;

    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.subdirectories.size()) {
            levels.pop_back();
            if (!levels.empty()) chain.leave();
            continue;
        }
        Subdirectory& subdirectory = level.subdirectories[level.next++];
        std::error_code error;
        const HANDLE parent = chain.deepest(error);
        if (parent == nullptr) {
            // It can no longer be reached as the same directory: the rest of it counts nothing.
            level.next = level.subdirectories.size();
            continue;
        }
        UniqueHandle handle = open_subdirectory(parent, subdirectory);
        if (!handle) continue;
        Level child;
        if (!list(handle.get(), reader, child, bytes)) continue;
        chain.enter(std::move(handle), std::move(subdirectory.name), subdirectory.id, kListAccess);
        levels.push_back(std::move(child));
    }
    return bytes;
}

// The top of the tree is shared out between threads: the directories down to kSharedDepth
// below the start are queued as they are found, each holding its parent's handle until it has
// been opened, and everything below them is walked by the thread that took them. The handles
// held by the queue are those of the few directories above kSharedDepth.
constexpr unsigned kSharedDepth = 2;

struct Subtree {
    std::shared_ptr<const UniqueHandle> parent;
    Subdirectory directory;
    unsigned depth;
};

class SharedWalk {
  public:
    std::uint64_t run(UniqueHandle start, unsigned threads) {
        auto shared_start = std::make_shared<const UniqueHandle>(std::move(start));
        DirectoryReader reader;
        Level top;
        std::uint64_t bytes = 0;
        if (!list(shared_start->get(), reader, top, bytes)) return 0;
        queue_subdirectories(shared_start, top, 1);
        auto work = [this](Subtree& subtree) { return perform(subtree); };
        return bytes + queue_.run(threads, work);
    }

  private:
    void queue_subdirectories(const std::shared_ptr<const UniqueHandle>& parent, Level& level,
                              unsigned depth) {
        for (Subdirectory& subdirectory : level.subdirectories) {
            queue_.push(Subtree{parent, std::move(subdirectory), depth});
        }
    }

    std::uint64_t perform(Subtree& subtree) {
        UniqueHandle handle = open_subdirectory(subtree.parent->get(), subtree.directory);
        subtree.parent.reset();
        if (!handle) return 0;
        if (subtree.depth >= kSharedDepth) return walk(handle.get());
        DirectoryReader reader;
        Level level;
        std::uint64_t bytes = 0;
        if (!list(handle.get(), reader, level, bytes)) return 0;
        queue_subdirectories(std::make_shared<const UniqueHandle>(std::move(handle)), level,
                             subtree.depth + 1);
        return bytes;
    }

    WalkQueue<Subtree> queue_;
};

}  // namespace

std::uint64_t windows_folder_size(const fs::path& start_path, unsigned threads) {
    try {
        // The start itself is opened through links: a folder that is a link to a directory is
        // measured through it. Nothing below is.
        UniqueHandle start = open_path(start_path, kListAccess).handle;
        if (!start) return 0;
        if (windows_out_of_bounds(start.get(), start_path)) return 0;
        const unsigned count = walk_thread_count(threads);
        if (count == 1) return walk(start.get());
        SharedWalk walk;
        return walk.run(std::move(start), count);
    } catch (...) {
        return 0;
    }
}

}  // namespace vireska::detail
