/*
 * Keeps the directories of one descent as a stack in which the levels before closed_ have no
 * handle and the rest do. Going down closes the shallowest open handle when the limit is passed.
 * Going up only shrinks the stack, so a closed level can become the deepest, and asking for its
 * handle then reopens the chain.
 */
#include "folders/walk/handle_chain_windows.h"

#include <utility>

#include "folders/walk/open_checked_windows.h"
#include "folders/walk/walk_error.h"

namespace fs = std::filesystem;

namespace vireska::detail {

void DirectoryChain::enter(UniqueHandle handle, std::wstring name, FileId id, ACCESS_MASK access) {
    levels_.push_back(Level{std::move(handle), std::move(name), id, access});
    if (levels_.size() - closed_ > kOpenLevels) {
        levels_[closed_].handle.reset();
        ++closed_;
    }
}

void DirectoryChain::leave() {
    levels_.pop_back();
    if (closed_ > levels_.size()) closed_ = levels_.size();
}

HANDLE DirectoryChain::deepest(std::error_code& error) {
    if (levels_.empty()) return start_;
    const std::size_t deepest = levels_.size() - 1;
    if (deepest >= closed_) return levels_[deepest].handle.get();

    // Every level above is closed too: open them again from the start, keeping the deepest few.
    const std::size_t keep_from = levels_.size() > kOpenLevels ? levels_.size() - kOpenLevels : 0;
    HANDLE parent = start_;
    UniqueHandle passing;
    for (std::size_t i = 0; i <= deepest; ++i) {
        Level& level = levels_[i];
        Opened<std::error_code> opened =
            open_listed_directory(parent, level.name, level.id, level.access);
        if (!opened.handle) {
            // Gone or another directory: either way not the one this chain went down.
            error = opened.error == WalkError::changed ? make_error_code(WalkError::moved)
                                                       : opened.error;
            return nullptr;
        }
        if (i >= keep_from) {
            level.handle = std::move(opened.handle);
            parent = level.handle.get();
        } else {
            // The old handle is closed here, after its child has been opened through it.
            passing = std::move(opened.handle);
            parent = passing.get();
        }
    }
    // With 100 levels entered closed_ is 52; back at 52 levels the deepest is closed, and
    // reopening passes through levels 0 to 3, keeps 4 to 51 and sets closed_ to 4.
    closed_ = keep_from;
    return levels_[deepest].handle.get();
}

fs::path DirectoryChain::path(const fs::path& start_path, std::wstring_view name) const {
    fs::path path = start_path;
    for (const Level& level : levels_) path /= level.name;
    if (!name.empty()) path /= name;
    return path;
}

}  // namespace vireska::detail
