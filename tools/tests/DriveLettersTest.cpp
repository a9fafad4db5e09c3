// A path with a drive letter names the same file for the commands as for the programs.
#include "testsupport/TestPaths.h"
#include "testsupport/ToolRun.h"
#include "transfer/tests/WeeklyBooks.h"

#include <QDir>
#include <gtest/gtest.h>

using testsupport::ToolRun;

// WB_DRIVE_C makes a scratch folder stand for drive C, so both commands must find the same
// Week1.xls through a path with backslashes.
TEST(DriveLetters, BothCommandsTakeAPathOnDriveC) {
    testsupport::ScratchDir driveC;
    testsupport::ScratchDir dataHome;
    ASSERT_TRUE(QDir(driveC.path()).mkpath(QStringLiteral("Books/2006")));
    quillettest::WeeklyBook book;
    book.rows.push_back(
        quillettest::weekRow(QDate(2006, 1, 2), {1, 2, 0, 0, 0, 0, 0}, {8, 0, 0, 0, 0, 0, 0}));
    book.save(driveC.file(QStringLiteral("Books/2006/Week1.xls")));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WB_DRIVE_C"), driveC.path());
    // The tools must not inherit a database host from whoever runs the tests, and a fresh data
    // folder keeps them out of that user's own data.
    env.remove(QStringLiteral("QUILLET_DB_HOST"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.path());

    const ToolRun listed =
        testsupport::runTool(QStringLiteral(XLSQL_PATH), {QStringLiteral("C:\\Books\\2006\\Week1.xls")}, env);
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    EXPECT_TRUE(listed.out.startsWith(QStringLiteral("Sales2006"))) << listed.out.toStdString();

    // The drive letter is in lower case here and in upper case above; both must work.
    const ToolRun moved =
        testsupport::runTool(QStringLiteral(QUILLET_TRANSFER_PATH), {QStringLiteral("c:\\Books\\2006")}, env);
    EXPECT_EQ(moved.exitCode, 0) << moved.err.toStdString();
    EXPECT_EQ(moved.out.trimmed(), QStringLiteral("1 workbooks, 1 rows into Sales_Analysis"));

    const ToolRun missing =
        testsupport::runTool(QStringLiteral(QUILLET_TRANSFER_PATH), {QStringLiteral("C:\\Nowhere")}, env);
    EXPECT_EQ(missing.exitCode, 1);
    // The message must give the path as typed and the host folder it was turned into. The transfer
    // stops at this check, before it opens the database.
    EXPECT_TRUE(missing.err.contains(QStringLiteral("C:\\Nowhere")) &&
                missing.err.contains(driveC.file(QStringLiteral("Nowhere"))))
        << missing.err.toStdString();
}
