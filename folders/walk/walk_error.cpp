/*
 * Turns WalkError values into std::error_code by pairing each number with one category object,
 * whose message() supplies the text.
 */
#include "folders/walk/walk_error.h"

#include <string>

namespace vireska::detail {
namespace {

class WalkCategory : public std::error_category {
  public:
    const char* name() const noexcept override { return "vireska.walk"; }
    std::string message(int code) const override {
        switch (static_cast<WalkError>(code)) {
            case WalkError::moved:
                return "Directory moved during removal";
            case WalkError::changed:
                return "Entry changed during removal";
            case WalkError::link_followed:
                return "Link that this system opens only through to its target, left in place";
        }
        return "Unknown walk error";
    }
};

}  // namespace

std::error_code make_error_code(WalkError error) {
    // Categories compare by address, so every code must refer to this one object; the static is
    // built once, even when threads race here.
    static const WalkCategory category;
    return {static_cast<int>(error), category};
}

}  // namespace vireska::detail
