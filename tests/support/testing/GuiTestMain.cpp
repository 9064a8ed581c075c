// main() for GoogleTest executables that need a QApplication: the program's own, on Qt's
// offscreen platform unless the environment names another (the end-to-end tests run under Xvfb).
#include <gtest/gtest.h>

#include "platform/widgets/Application.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QApplication> application = EventLoopApplication::Open(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
