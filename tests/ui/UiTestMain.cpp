#include <gtest/gtest.h>

#include "ui/common/DesktopApplication.h"

// Widget tests need no window manager: they run on the offscreen platform unless told otherwise,
// in the application the agent runs in.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qv::DesktopApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
