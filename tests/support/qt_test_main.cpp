// Widget tests: a QApplication on the offscreen platform and a temporary HOME.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "support/test_main.h"

int main(int argc, char** argv) {
    const auto home = vireska::testing::isolate_home();
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setApplicationName("vireska");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
