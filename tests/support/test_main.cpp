// Every test binary runs with a temporary home, so nothing a test does can reach the real one.
// On Windows, VIRESKA_FS_PROFILE names a file-system profile to answer as (see
// windows_fs_profiles.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "support/test_main.h"

#ifdef _WIN32
#include "support/windows_fs_profiles.h"
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    if (const char* profile = std::getenv("VIRESKA_FS_PROFILE"); profile && *profile) {
        if (!vireska::testing::use_fs_profile(profile)) {
            std::fprintf(stderr, "no file-system profile named %s\n", profile);
            return 2;
        }
        std::printf("File-system profile: %s\n", profile);
    }
#endif
    const auto home = vireska::testing::isolate_home();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
