#include "folders/game_in_use.h"

namespace vireska {

// This system offers no way to tell which files other programs hold, so there is nothing to
// check against.
GameUse game_folder_use(const std::filesystem::path&) {
    return {};
}

}  // namespace vireska
