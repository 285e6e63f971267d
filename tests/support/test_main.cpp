// Every test binary runs with a temporary home, so nothing a test does can reach the real one.
// On Windows, VIRESKA_FS_PROFILE names a file-system profile to answer as (see
// windows_fs_profiles.h), and VIRESKA_TEST_SUMMARY a file to write the counts of passed, failed
// and skipped cases to, one line, for run-tests.cmd.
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
    const int status = RUN_ALL_TESTS();
#ifdef _WIN32
    if (const char* summary = std::getenv("VIRESKA_TEST_SUMMARY"); summary && *summary) {
        const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
        if (std::FILE* file = std::fopen(summary, "w")) {
            std::fprintf(file, "%d %d %d\n", run.successful_test_count(), run.failed_test_count(),
                         run.skipped_test_count());
            std::fclose(file);
        }
    }
#endif
    return status;
}
