/*
 * Runs the drive, directory and file lists over real files in a scratch directory. The first test
 * chains the three widgets, so that a move in the directory list reaches the file list and the
 * process's current directory; the second uses the file list alone.
 */
#include "testsupport/TestPaths.h"
#include "widgets/FolderControls.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The assertion leaves just this helper when it fails; the calling test is marked as failed but
// goes on.
void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

} // namespace

TEST(FolderControls, ChainListsMatchingFilesSortedAndKeepsCurrentDirectory) {
    testsupport::ScratchDir scratch;
    for (const char* name : {"b.xls", "A.XLS", "c.xlsx", "notes.txt", "a week.xls"})
        touch(scratch.file(QString::fromLatin1(name)));
    QDir(scratch.path()).mkdir(QStringLiteral("sub.xls")); // a folder is never listed as a file
    QDir(scratch.path()).mkdir(QStringLiteral("inner"));
    touch(scratch.file(QStringLiteral("inner/z.xls")));

    // Chained controls change the current directory of the whole process, so it is kept here and
    // put back at the end for the tests that follow.
    const QString before = QDir::currentPath();
    QDir::setCurrent(scratch.path());
    widgets::DriveComboBox drives;
    widgets::DirectoryListBox directories;
    widgets::FileListBox files;
    // Set before the spy is attached, so the one change counted below comes from chaining.
    files.setMask(QStringLiteral("*.xls"));
    QSignalSpy changes(&files, &widgets::FileListBox::changed);
    widgets::chainFolderControls(&drives, &directories, &files);

    // Case is ignored both in matching and in sorting: "a week.xls" precedes "A.XLS" because a
    // space sorts before a dot.
    EXPECT_EQ(files.fileNames(),
              (QStringList{QStringLiteral("a week.xls"), QStringLiteral("A.XLS"), QStringLiteral("b.xls")}));
    EXPECT_EQ(changes.count(), 1);

    files.setCurrentRow(1);
    files.setCurrentRow(1);
    EXPECT_EQ(changes.count(), 2) << "only a different entry raises the change";

    // Opening a subfolder with the Enter key moves the whole chain and the process there.
    const auto found = directories.findItems(QStringLiteral("inner"), Qt::MatchEndsWith);
    ASSERT_EQ(found.size(), 1);
    directories.setCurrentItem(found.first());
    QTest::keyClick(&directories, Qt::Key_Return);
    // canonicalPath resolves symbolic links, so a linked scratch directory still compares equal to
    // the path the process reports.
    EXPECT_EQ(QDir::currentPath(), QDir(scratch.file(QStringLiteral("inner"))).canonicalPath());
    EXPECT_EQ(files.fileNames(), QStringList{QStringLiteral("z.xls")});
    EXPECT_EQ(changes.count(), 3);
    QDir::setCurrent(before);
}

TEST(FolderControls, MaskOfSeveralPatternsListsEachKind) {
    testsupport::ScratchDir scratch;
    for (const char* name : {"b.xls", "c.xlsx", "d.xlsm", "notes.txt"})
        touch(scratch.file(QString::fromLatin1(name)));
    widgets::FileListBox files;
    // A semicolon separates the patterns; "d.xlsm" fits neither and stays out.
    files.setMask(QStringLiteral("*.xls;*.xlsx"));
    files.setDirectory(scratch.path());
    EXPECT_EQ(files.fileNames(), (QStringList{QStringLiteral("b.xls"), QStringLiteral("c.xlsx")}));
}
