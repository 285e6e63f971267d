#pragma once

// Internal to the folders library: the failures of the walks that are ours rather than the
// system's, on every platform.

#include <system_error>
#include <type_traits>

namespace vireska::detail {

enum class WalkError {
    moved = 1,      // a directory left and come back to is no longer the one it was
    changed,        // an entry is no longer what its directory listed
    link_followed,  // a link that the system opens only through to its target
};

std::error_code make_error_code(WalkError error);

}  // namespace vireska::detail

template <>
struct std::is_error_code_enum<vireska::detail::WalkError> : std::true_type {};
