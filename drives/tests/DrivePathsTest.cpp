// A drive letter means one folder wherever a path is typed: the environment first, then the settings file.
#include "drives/DrivePaths.h"

#include "testsupport/TestPaths.h"

#include <QDir>
#include <QSettings>
#include <gtest/gtest.h>

using drives::driveFolder;
using drives::hostPathOf;

TEST(DrivePaths, LettersMapToTheirFoldersAndOtherPathsStayAsGiven) {
    qputenv("WB_DRIVE_C", "/data/c");
    struct Case {
        const char* given;
        QString expected;
    };
    const Case cases[] = {
        {"C:\\Books\\Week1.xls", QStringLiteral("/data/c/Books/Week1.xls")},
        {"c:/Books\\2006\\Week1.xls", QStringLiteral("/data/c/Books/2006/Week1.xls")},
        {"C:Week1.xls", QStringLiteral("/data/c/Week1.xls")},
        {"C:\\", QStringLiteral("/data/c")},
        {"C:\\Books\\..\\Week1.xls", QStringLiteral("/data/c/Week1.xls")},
        {"F:\\x.xls", QDir::homePath() + QStringLiteral("/drive_f/x.xls")},
        {"Week1.xls", QStringLiteral("Week1.xls")},
        {"Books/Week1.xls", QStringLiteral("Books/Week1.xls")},
        {"/tmp/Week1.xls", QStringLiteral("/tmp/Week1.xls")},
        {"AB:\\x.xls", QStringLiteral("AB:\\x.xls")}, // not a drive letter
        {"", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hostPathOf(QString::fromUtf8(c.given)), c.expected) << c.given;
    qunsetenv("WB_DRIVE_C");
}

// A name listed from a folder is handed on in a form that no drive letter maps elsewhere.
TEST(DrivePaths, TypedFormOfAHostPathMapsBackToItself) {
    qputenv("WB_DRIVE_A", "/data/a");
    struct Case {
        const char* host;
        const char* typed;
    };
    const Case cases[] = {
        {"a:week.xls", "./a:week.xls"}, {"B:\\x.xls", "./B:\\x.xls"},           {"week.xls", "week.xls"},
        {"ab:week.xls", "ab:week.xls"}, {"/tmp/a:week.xls", "/tmp/a:week.xls"},
    };
    for (const Case& c : cases) {
        const QString host = QString::fromUtf8(c.host);
        EXPECT_EQ(drives::typedFormOf(host), QString::fromUtf8(c.typed)) << c.host;
        EXPECT_EQ(hostPathOf(drives::typedFormOf(host)), drives::typedFormOf(host)) << c.host;
    }
    qunsetenv("WB_DRIVE_A");
}

TEST(DrivePaths, SettingsFileNamesAFolderUnlessTheEnvironmentDoes) {
    // ctest gives each test a configuration folder of its own, so this settings file is the test's.
    QSettings settings(QStringLiteral("Workbooks"), QStringLiteral("Workbooks"));
    settings.setValue(QStringLiteral("drives/D"), QStringLiteral("/srv/d"));
    settings.sync();
    EXPECT_EQ(driveFolder(u'd'), QStringLiteral("/srv/d"));
    EXPECT_EQ(hostPathOf(QStringLiteral("d:\\Sales\\Ann.xls")), QStringLiteral("/srv/d/Sales/Ann.xls"));
    qputenv("WB_DRIVE_D", "/mnt/d");
    EXPECT_EQ(hostPathOf(QStringLiteral("D:\\Sales\\Ann.xls")), QStringLiteral("/mnt/d/Sales/Ann.xls"));
    qunsetenv("WB_DRIVE_D");
    settings.remove(QStringLiteral("drives/D"));
    settings.sync();
    EXPECT_EQ(driveFolder(u'C'), QDir::homePath());
}
