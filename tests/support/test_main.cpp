// Every test binary runs with a temporary home, so nothing a test does can reach the real one.
#include <gtest/gtest.h>

#include "support/test_main.h"

int main(int argc, char** argv) {
    const auto home = vireska::testing::isolate_home();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
