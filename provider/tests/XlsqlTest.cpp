// Runs the built xlsql program as a user would.

#include "Fixtures.h"
#include "testsupport/TestPaths.h"
#include "testsupport/ToolRun.h"
#include "xls/writer/WorkbookBuilder.h"

#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

using testsupport::ToolRun;

ToolRun xlsql(const QStringList& args) {
    return testsupport::runTool(QStringLiteral(XLSQL_PATH), args);
}

class Xlsql : public testing::Test {
protected:
    void SetUp() override {
        path = scratch.file(u"sales.xls"_s);
        fixtures::writeSalesBook(path);
    }
    testsupport::ScratchDir scratch;
    QString path;
};

} // namespace

TEST_F(Xlsql, ListsEachTableWithItsTypedFields) {
    const ToolRun run = xlsql({path});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0],
              u"Sales$: Name (ftWideString), Amount (ftFloat), When (ftDateTime), Paid (ftBoolean), "
              u"Price (ftBCD), Mixed (ftWideString), Long (ftMemo), F8 (ftFloat), Name_2 (ftWideString), "
              u"Name_1 (ftWideString), a.b C (ftWideString)"_s);
    EXPECT_EQ(lines[1], u"Regions$: Name (ftWideString), Region (ftWideString)"_s);
    EXPECT_EQ(lines[4], u"Sales2006: Name (ftWideString), Amount (ftFloat)"_s);
}

TEST_F(Xlsql, PrintsRowsAsCsv) {
    const ToolRun run =
        xlsql({path, u"SELECT Name, Amount, [When], Paid, Mixed FROM [Sales$] ORDER BY Name"_s});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out,
              u"Name,Amount,When,Paid,Mixed\r\n"
              u"Ann,10.5,2006-01-01,TRUE,0.1\r\n"
              u"Bob,20,2006-01-02,FALSE,abc\r\n"
              u"\"Cy, \"\"the\"\" third\",0.30000000000000004,2006-01-03,TRUE,2006-01-02T12:30:00\r\n"_s);
}

TEST_F(Xlsql, RunsAChangeIntoTheFileAndCountsTheRows) {
    ToolRun run = xlsql({path, u"UPDATE [Sales$] SET Amount = Amount + 1 WHERE Amount > 5"_s});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, u"2 rows changed\n"_s);
    run = xlsql({path, u"SELECT SUM(Amount) FROM [Sales$]"_s});
    EXPECT_EQ(run.out, u"SUM(Amount)\r\n32.8\r\n"_s);
}

TEST_F(Xlsql, FailuresExitWithOneAndTheMessageOnStandardError) {
    const QString pipe = scratch.file(u"pipe.xls"_s), zero = scratch.file(u"zero.xls"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, zero));
    const std::pair<QStringList, const char16_t*> cases[] = {
        {{path, u"SELEKT"_s}, u"syntax error"},
        {{scratch.file(u"missing.xls"_s)}, u"does not exist"},
        {{}, u"give a workbook file"},
        {{pipe}, u"is a named pipe"},
        {{u"--layout"_s, pipe}, u"is a named pipe"},
        {{zero}, u"is a device"},
        {{u"--layout"_s, zero}, u"is a device"},
    };
    for (const auto& [args, message] : cases) {
        const ToolRun run = xlsql(args);
        EXPECT_EQ(run.exitCode, 1) << args.join(u' ').toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf16(message))) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

TEST_F(Xlsql, HelpAndVersion) {
    EXPECT_EQ(xlsql({u"--version"_s}).out.trimmed(), u"xlsql " WB_VERSION ""_s);
    const ToolRun help = xlsql({u"--help"_s});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(u"SELECT * FROM [Sheet1$]"_s));
}

TEST_F(Xlsql, LayoutShowsWidthsAndEachCellWithItsKindValueAndFormat) {
    const ToolRun run = xlsql({u"--layout"_s, path});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].startsWith(u"sheet \"Sales\": default column width "_s)) << lines[0].toStdString();
    EXPECT_TRUE(lines.contains(u"A2\ttext\tAnn\tGeneral"_s));
    EXPECT_TRUE(lines.contains(u"B2\tnumber\t10.5\tGeneral"_s));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const QString& l) { return l.startsWith(u"sheet \"Regions\""_s); }));
    const bool dated = std::any_of(lines.begin(), lines.end(), [](const QString& l) {
        return l.startsWith(u"C2\tnumber\t38718\t"_s) && !l.endsWith(u"\tGeneral"_s);
    });
    EXPECT_TRUE(dated) << "a date cell shows its date format";

    const ToolRun refused = xlsql({u"--layout"_s, path, u"SELECT 1"_s});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, u"xlsql: --layout takes a workbook file and no SQL.\n"_s);
}

// File names are values, never keys: each of these once could make xlsql read "a.xls" instead.
TEST_F(Xlsql, AFileNameCannotPointTheConnectionElsewhere) {
    xls::WorkbookBuilder other;
    other.setText(other.addSheet(u"NotThisOne"_s), 0, 0, u"x"_s);
    other.save(scratch.file(u"a.xls"_s));
    for (const QString& name : {u"b.xls\";Data Source=\"a.xls"_s, u"b.xls';Data Source='a.xls"_s,
                                u"b.xls;Data Source=a.xls"_s, u"b'\".xls;Data Source=a.xls"_s}) {
        SCOPED_TRACE(name.toStdString());
        const QString file = scratch.file(name);
        ASSERT_TRUE(QFile::copy(path, file));
        const ToolRun run = xlsql({file});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.startsWith(u"Sales$:"_s)) << run.out.toStdString();
        EXPECT_FALSE(run.out.contains(u"NotThisOne"_s)) << run.out.toStdString();
        QFile::remove(file);
    }
}
