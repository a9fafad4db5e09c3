// GoogleTest main for tests that need widgets: the programs' own application object for the whole binary.
#include "testsupport/TestPaths.h"
#include "widgets/Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testsupport::usePrivateHome(argv[0]);
    testsupport::useSourceFolders();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    widgets::Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
