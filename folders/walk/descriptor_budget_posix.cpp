/*
 * Sizes a walk's descriptor allowance from the soft open-file limit, or from the caller's cap when
 * that limit is unreadable or infinite.
 */
#include "folders/walk/descriptor_budget_posix.h"

#include <sys/resource.h>

#include <algorithm>

namespace vireska::detail {

std::size_t descriptor_budget(std::size_t most) {
    constexpr std::size_t least = 2;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::max(most, least);
    }
    const rlim_t share = limit.rlim_cur / 4;
    // With most at 49, a limit of 100 gives 25 and 1024 gives 49; clamp needs an upper bound no
    // lower than least.
    return std::clamp(static_cast<std::size_t>(std::min<rlim_t>(share, most)), least,
                      std::max(most, least));
}

}  // namespace vireska::detail
