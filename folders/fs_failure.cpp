#include "folders/fs_failure.h"

#include "folders/path_text.h"

namespace vireska {

std::string FsFailure::message() const {
    std::string description = reason.empty() ? error.message() : reason;
    // Some platforms end their descriptions with a line break.
    while (!description.empty() && (description.back() == '\n' || description.back() == '\r' ||
                                    description.back() == ' ')) {
        description.pop_back();
    }
    return escape_control_chars(description + " [" + path_text(path) + "]");
}

}  // namespace vireska
