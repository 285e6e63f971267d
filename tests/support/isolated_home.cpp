#include <cstdlib>
#include <filesystem>

#include "support/test_main.h"

namespace vireska::testing {

std::unique_ptr<TempDir> isolate_home() {
    auto home = std::make_unique<TempDir>("vireska-home");
#ifdef _WIN32
    _putenv_s("USERPROFILE", home->path().string().c_str());
    _putenv_s("HOME", home->path().string().c_str());
#else
    setenv("HOME", home->path().c_str(), 1);
    // Qt keeps its runtime files there, and makes /tmp/runtime-<user> where none is set.
    const std::filesystem::path runtime = home->path() / "runtime";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
#endif
    return home;
}

}  // namespace vireska::testing
