/*
 * Points the home variables of the whole process at a new temporary directory, which the caller
 * then owns.
 */
#include <cstdlib>

#include "support/test_main.h"

namespace vireska::testing {

std::unique_ptr<TempDir> isolate_home() {
    auto home = std::make_unique<TempDir>("vireska-home");
#ifdef _WIN32
    _putenv_s("USERPROFILE", home->path().string().c_str());
    _putenv_s("HOME", home->path().string().c_str());
#else
    setenv("HOME", home->path().c_str(), 1);
#endif
    return home;
}

}  // namespace vireska::testing
