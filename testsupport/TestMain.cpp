// GoogleTest main for tests without widgets: folders of the test's own whether ctest runs it or a developer.
#include "testsupport/TestPaths.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testsupport::usePrivateHome(argv[0]);
    testsupport::useSourceFolders();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
