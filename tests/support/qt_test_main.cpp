#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

// Test main for tests that need a QApplication. Without a display platform chosen, the tests
// render offscreen, so that listing and running them works on machines without X.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
