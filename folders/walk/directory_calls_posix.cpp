#include "folders/walk/directory_calls_posix.h"

namespace vireska::detail {
namespace {

const DirectoryCalls* in_effect = nullptr;

}  // namespace

const DirectoryCalls& system_directory_calls() {
    static const DirectoryCalls calls{::readdir};
    return calls;
}

const DirectoryCalls& directory_calls() {
    return in_effect != nullptr ? *in_effect : system_directory_calls();
}

void use_directory_calls(const DirectoryCalls* calls) {
    in_effect = calls;
}

}  // namespace vireska::detail
