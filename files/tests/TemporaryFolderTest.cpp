/*
 * Sets TMPDIR to one value after another within this process and compares what temporaryFolder()
 * answers, which works because it reads the variable on each call.
 */
#include "files/TemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// TMPDIR is taken only when it names a folder this user can write into, as the C library takes it.
TEST(TemporaryFolder, TmpdirIsTakenOnlyWhenItNamesAUsableFolder) {
    const QByteArray saved = qgetenv("TMPDIR");
    // qgetenv() gives an empty array for an unset variable as for an empty one, so this is kept
    // separately to restore the right state.
    const bool wasSet = qEnvironmentVariableIsSet("TMPDIR");
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QFile plainFile(scratch.filePath(QStringLiteral("a-file")));
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    plainFile.close();
    struct Case {
        QString tmpdir;
        QString expected;
    };
    // The slash row shows the path coming back cleaned; the null string sets TMPDIR to empty
    // rather than unsetting it.
    const Case cases[] = {
        {scratch.path(), scratch.path()},
        {scratch.path() + QStringLiteral("/"), scratch.path()},
        {scratch.filePath(QStringLiteral("missing")), QStringLiteral("/tmp")},
        {plainFile.fileName(), QStringLiteral("/tmp")},
        {QStringLiteral("relative/folder"), QStringLiteral("/tmp")},
        {QString(), QStringLiteral("/tmp")},
    };
    for (const Case& c : cases) {
        qputenv("TMPDIR", c.tmpdir.toUtf8());
        EXPECT_EQ(files::temporaryFolder(), c.expected) << "TMPDIR=" << c.tmpdir.toStdString();
    }
    if (wasSet)
        qputenv("TMPDIR", saved);
    else
        qunsetenv("TMPDIR");
}
