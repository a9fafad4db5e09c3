#include "testsupport/TestPaths.h"

#include <QDir>
#include <gtest/gtest.h>

namespace testsupport {

QString corpusDir() {
    const QString dir = qEnvironmentVariable("WB_CORPUS_DIR");
    if (!dir.isEmpty() && QDir(dir).exists())
        return QDir(dir).canonicalPath();
    return {};
}

ScratchDir::ScratchDir() {
    EXPECT_TRUE(dir_.isValid()) << "cannot make a temporary folder";
}

} // namespace testsupport
