// Runs the built xlsql program as a user would.

#include "Fixtures.h"
#include "testsupport/TestPaths.h"
#include "testsupport/ToolRun.h"
#include "xls/tests/BiffFixture.h"
#include "xls/tests/HostileWorkbooks.h"
#include "xls/writer/WorkbookBuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using testsupport::ToolRun;

// Every test goes through this helper, so what the tests see of the program is its exit code,
// standard output and standard error. XLSQL_PATH must expand to a string literal, because
// QStringLiteral works on literals alone.
ToolRun xlsql(const QStringList& args) {
    return testsupport::runTool(QStringLiteral(XLSQL_PATH), args);
}

class Xlsql : public testing::Test {
protected:
    void SetUp() override {
        path = scratch.file(u"sales.xls"_s);
        fixtures::writeSalesBook(path);
    }
    // The sales workbook as .xls, and an Open XML one written by python3-openpyxl, each with a change of one
    // row.
    std::vector<std::pair<QString, QString>> changeInEachFormat() {
        const QString xlsx = scratch.file(u"mixed.xlsx"_s);
        const ToolRun made = testsupport::runTool(
            u"/usr/bin/python3"_s, {qEnvironmentVariable("WB_SOURCE_DIR") + u"/xlsx/tests/fixtures.py"_s,
                                    u"make"_s, u"mixed"_s, xlsx});
        EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
        return {{path, u"UPDATE [Sales$] SET Amount = 1 WHERE Name = 'Ann'"_s},
                {xlsx, u"UPDATE [Sales$] SET Note = 'x' WHERE Name = 'Ann'"_s}};
    }
    // Whether this system lets a user mount a tmpfs in a user and mount namespace of their own.
    bool namespacesMount() {
        const QString probe = scratch.file(u"probe"_s);
        return QDir().mkpath(probe) &&
               QProcess::execute(u"unshare"_s, {u"-rm"_s, u"sh"_s, u"-c"_s,
                                                u"mount -t tmpfs -o size=64k none \"$0\""_s, probe}) == 0;
    }
    testsupport::ScratchDir scratch;
    QString path;
};

} // namespace

TEST_F(Xlsql, ListsEachTableWithItsTypedFields) {
    const ToolRun run = xlsql({path});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Skipping empty parts drops the piece after the last line break, so the size is the number of
    // tables listed. The assertion on it also keeps the fixed indexes below within the list.
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0],
              u"Sales$: Name (ftWideString), Amount (ftFloat), When (ftDateTime), Paid (ftBoolean), "
              u"Price (ftBCD), Mixed (ftWideString), Long (ftMemo), F8 (ftFloat), Name_2 (ftWideString), "
              u"Name_1 (ftWideString), a.b C (ftWideString)"_s);
    EXPECT_EQ(lines[1], u"Regions$: Name (ftWideString), Region (ftWideString)"_s);
    EXPECT_EQ(lines[4], u"Sales2006: Name (ftWideString), Amount (ftFloat)"_s);
}

TEST_F(Xlsql, ReadsARangeNamedAsTheTable) {
    ToolRun run = xlsql({path, u"SELECT * FROM [Sales$a1:B3]"_s});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, u"Name,Amount\r\nAnn,10.5\r\nBob,20\r\n"_s);
    run = xlsql({u"--no-header"_s, path, u"SELECT * FROM [Sales$B2:B3]"_s});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, u"F1\r\n10.5\r\n20\r\n"_s);
}

TEST_F(Xlsql, PrintsRowsAsCsv) {
    const ToolRun run =
        xlsql({path, u"SELECT Name, Amount, [When], Paid, Mixed FROM [Sales$] ORDER BY Name"_s});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Lines end in CR LF, and a field that holds a comma or a quote is wrapped in quotes with its
    // inner quotes doubled: Cy, "the" third comes out as "Cy, ""the"" third". The last amount
    // needs all 17 digits to read back as the same double. A date at midnight prints without a
    // time, while one at half past twelve gains T12:30:00.
    EXPECT_EQ(run.out,
              u"Name,Amount,When,Paid,Mixed\r\n"
              u"Ann,10.5,2006-01-01,TRUE,0.1\r\n"
              u"Bob,20,2006-01-02,FALSE,abc\r\n"
              u"\"Cy, \"\"the\"\" third\",0.30000000000000004,2006-01-03,TRUE,2006-01-02T12:30:00\r\n"_s);
}

// Integral values print as integers; others as the shortest text that reads back as the same double, with an
// exponent only where the plain number would run long.
TEST_F(Xlsql, PrintsNumbersPlainlyAndExactly) {
    const ToolRun run = xlsql({path, u"SELECT 900000.0, Amount * 1e6, 1e20, 1e21, -0.000001, 1e-7, 123.456, "
                                     u"1.0 / 3, 2.0 / 3 * 1e-5 FROM [Sales$] WHERE Name = 'Bob'"_s});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.split(u"\r\n"_s).value(1),
              u"900000,20000000,100000000000000000000,1e+21,-0.000001,1e-07,123.456,0.3333333333333333,"
              u"0.000006666666666666667"_s);
}

TEST_F(Xlsql, RunsAChangeIntoTheFileAndCountsTheRows) {
    ToolRun run = xlsql({path, u"UPDATE [Sales$] SET Amount = Amount + 1 WHERE Amount > 5"_s});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Of the amounts 10.5, 20 and 0.30000000000000004, two exceed 5. They become 11.5 and 21, and
    // with the untouched third row the sum below is 32.8. The sum is read by a second run of the
    // program, so it can only be right if the first run stored the change in the file.
    EXPECT_EQ(run.out, u"2 rows changed\n"_s);
    run = xlsql({path, u"SELECT SUM(Amount) FROM [Sales$]"_s});
    EXPECT_EQ(run.out, u"SUM(Amount)\r\n32.8\r\n"_s);
}

TEST_F(Xlsql, FailuresExitWithOneAndTheMessageOnStandardError) {
    const QString pipe = scratch.file(u"pipe.xls"_s), zero = scratch.file(u"zero.xls"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, zero));
    const QString loop = scratch.file(u"loop.xls"_s);
    ASSERT_TRUE(QFile::link(loop, loop));
    const std::pair<QStringList, const char16_t*> cases[] = {
        {{path, u"SELEKT"_s}, u"syntax error"},
        {{scratch.file(u"missing.xls"_s)}, u"does not exist"},
        {{loop}, u"is a symbolic link that leads round in a loop"},
        {{u"--layout"_s, loop}, u"is a symbolic link that leads round in a loop"},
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

// A grouping too large for memory goes to SQLite's temporary files; when their folder fills, the message
// names it, with the variable that chose it and the one that moves it. The folder is a small tmpfs of the
// run's own (a user and mount namespace), so the fault is the kernel's own ENOSPC.
TEST_F(Xlsql, AFullTemporaryFolderIsNamedWithHowToMoveIt) {
    const QString folder = scratch.file(u"tmp"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    if (QProcess::execute(u"unshare"_s, {u"-rm"_s, u"sh"_s, u"-c"_s,
                                         u"mount -t tmpfs -o size=64k none \"$0\""_s, folder}) != 0)
        GTEST_SKIP() << "this system lets no one mount a tmpfs in a namespace of their own (unshare -rm)";
    const QString sql = u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
                        u"SELECT count(*) FROM (SELECT hex(randomblob(200)) AS k FROM n GROUP BY k)"_s;
    for (const QString& variable : {u"SQLITE_TMPDIR"_s, u"TMPDIR"_s}) {
        SCOPED_TRACE(variable.toStdString());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"SQLITE_TMPDIR"_s);
        env.insert(variable, folder);
        const ToolRun run =
            testsupport::runTool(u"unshare"_s,
                                 {u"-rm"_s, u"sh"_s, u"-c"_s,
                                  u"mount -t tmpfs -o size=64k none \"$0\" && exec \"$1\" \"$2\" \"$3\""_s,
                                  folder, QStringLiteral(XLSQL_PATH), path, sql},
                                 env);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(
            run.err,
            u"xlsql: database or disk is full: a large sort or grouping filled the folder \u201C%1\u201D (from "
            u"%2) where SQLite keeps its temporary files (No space left on device); set SQLITE_TMPDIR "
            u"(or TMPDIR) to a folder with more room (in the SQL \u201C%3\u201D)\n"_s.arg(folder, variable, sql))
            << run.err.toStdString();
    }
}

// A change saved onto a full disk says so, in both formats, and leaves the workbook as it was with nothing
// beside it. The disk is a small tmpfs of the run's own, filled up before the change.
TEST_F(Xlsql, AFullDiskIsNamedAsTheCauseAndTheWorkbookStaysAsItWas) {
    const QString disk = scratch.file(u"disk"_s);
    ASSERT_TRUE(QDir().mkpath(disk));
    if (QProcess::execute(u"unshare"_s, {u"-rm"_s, u"sh"_s, u"-c"_s,
                                         u"mount -t tmpfs -o size=64k none \"$0\""_s, disk}) != 0)
        GTEST_SKIP() << "this system lets no one mount a tmpfs in a namespace of their own (unshare -rm)";
    for (const auto& [book, sql] : changeInEachFormat()) {
        SCOPED_TRACE(book.toStdString());
        const QString name = QFileInfo(book).fileName();
        // On the disk, the workbook and a file that takes every block left; then the change, and what the
        // disk holds after it.
        const QString script = uR"(mount -t tmpfs -o size=512k none "$0" && cp "$1" "$0/" || exit 90
dd if=/dev/zero of="$0/filler" bs=4k 2>/dev/null
"$2" "$0/$3" "$4"; echo "exit $?"
cmp -s "$1" "$0/$3" && echo same
ls -A "$0")"_s;
        const ToolRun run = testsupport::runTool(u"unshare"_s, {u"-rm"_s, u"sh"_s, u"-c"_s, script, disk,
                                                                book, QStringLiteral(XLSQL_PATH), name, sql});
        // Each format says in its own words what it was writing; both name the cause.
        EXPECT_TRUE(run.err.startsWith(u"xlsql: The workbook \u201C%1/%2\u201D could not be saved: "_s.arg(disk, name)) &&
                    run.err.contains(u"No space left on device)"_s) &&
                    run.err.endsWith(u". The file on disk is unchanged.\n"_s))
            << run.err.toStdString();
        EXPECT_EQ(run.out, u"exit 1\nsame\nfiller\n%1\n"_s.arg(name));
    }
}

// A workbook on a file system mounted read-only is refused for that cause, which no change of the file's
// permissions would mend, in both formats (root included: the mount binds everyone).
TEST_F(Xlsql, AReadOnlyMountIsNamedAsTheCause) {
    if (!namespacesMount())
        GTEST_SKIP() << "this system lets no one mount a tmpfs in a namespace of their own (unshare -rm)";
    const QString disk = scratch.file(u"disk"_s);
    ASSERT_TRUE(QDir().mkpath(disk));
    for (const auto& [book, sql] : changeInEachFormat()) {
        SCOPED_TRACE(book.toStdString());
        const QString name = QFileInfo(book).fileName();
        const QString script =
            uR"(mount -t tmpfs -o size=512k none "$0" && cp "$1" "$0/" && mount -o remount,ro "$0" || exit 90
"$2" "$0/$3" "$4"; echo "exit $?"
cmp -s "$1" "$0/$3" && echo same)"_s;
        const ToolRun run = testsupport::runTool(u"unshare"_s, {u"-rm"_s, u"sh"_s, u"-c"_s, script, disk,
                                                                book, QStringLiteral(XLSQL_PATH), name, sql});
        EXPECT_EQ(run.err,
                  u"xlsql: The workbook \u201C%1/%2\u201D is read-only (the file system it is on is mounted "
                  u"read-only); nothing was saved. To change it, copy it to a writable folder and read the "
                  u"copy.\n"_s.arg(disk, name));
        EXPECT_EQ(run.out, u"exit 1\nsame\n"_s);
    }
}

TEST_F(Xlsql, HelpAndVersion) {
    // The _s suffix applies to the adjacent literals once they are joined, so WB_VERSION must be a
    // string literal too. Trimming removes the line break after the version.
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
    // 38718 is the serial number of 2006-01-01 when days are counted from 1900. The layout prints
    // the stored number rather than the date, so the format column is what marks the cell as a
    // date; any format but General passes.
    const bool dated = std::any_of(lines.begin(), lines.end(), [](const QString& l) {
        return l.startsWith(u"C2\tnumber\t38718\t"_s) && !l.endsWith(u"\tGeneral"_s);
    });
    EXPECT_TRUE(dated) << "a date cell shows its date format";

    const ToolRun refused = xlsql({u"--layout"_s, path, u"SELECT 1"_s});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, u"xlsql: --layout takes a workbook file and no SQL.\n"_s);
}

// An Open XML workbook whose first sheet's part is missing: that sheet fails, naming its part, and the layout
// and the table listing both go on with the others.
TEST_F(Xlsql, ADamagedSheetFailsAloneInTheLayoutAndTheListing) {
    const QString book = scratch.file(u"gone.xlsx"_s);
    const ToolRun made = testsupport::runTool(
        u"/usr/bin/python3"_s, {qEnvironmentVariable("WB_SOURCE_DIR") + u"/xlsx/tests/fixtures.py"_s,
                                u"hostile"_s, u"missing-sheet-part"_s, book});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const QString fault = u"the part \u201Cxl/worksheets/gone.xml\u201D of sheet \u201CSales\u201D is missing."_s;
    const ToolRun layout = xlsql({u"--layout"_s, book});
    EXPECT_EQ(layout.exitCode, 1);
    EXPECT_TRUE(layout.err.contains(fault)) << layout.err.toStdString();
    EXPECT_TRUE(layout.out.contains(u"sheet \"Other sheet\""_s)) << layout.out.toStdString();
    EXPECT_TRUE(layout.out.contains(u"C3\ttext\tlonely\tGeneral"_s)) << layout.out.toStdString();
    const ToolRun listing = xlsql({book});
    EXPECT_EQ(listing.exitCode, 1);
    EXPECT_TRUE(listing.err.contains(fault)) << listing.err.toStdString();
    EXPECT_TRUE(listing.out.contains(u"'Other sheet$'"_s) || listing.out.contains(u"Other sheet$"_s))
        << listing.out.toStdString();
}

// Small workbooks whose records claim far more than they hold show what they hold: the layout walks the
// cells and column runs a sheet stores, never the extent it declares (40 empty sheets declaring the whole
// grid took 46 s, 4,000 runs of one column 52 s); long headings are listed cut, table by table.
TEST_F(Xlsql, HostileWorkbooksShowWhatTheyHold) {
    const QString heading = QString(255, u'H');
    struct Case {
        const char* what;
        QByteArray workbook;
        QStringList options;
        // A failed ASSERT inside a check returns from that function only, so the loop still goes
        // on to the next workbook.
        std::function<void(const QStringList& lines)> check;
    };
    // XF 1 has a date format. A blank under a value and a second blank at one place show nothing of
    // their own; a blank past the last column is no cell.
    const auto xf = [](unsigned format) {
        // The record body is 20 bytes: a font index of 0, the number format, and 16 zero bytes for
        // the remaining attributes.
        return xls::test::recordBytes(0x00E0,
                                      xls::test::Bytes().u16(0).u16(format).raw(QByteArray(16, '\0')).data());
    };
    const auto blank = [](unsigned row, unsigned col, unsigned xfIndex) {
        return xls::test::recordBytes(0x0201, xls::test::Bytes().u16(row).u16(col).u16(xfIndex).data());
    };
    // A1 gets a dated blank and then a number with XF 0, and shows as the number in General. B1
    // gets two blanks, and the first, dated one counts. The last record covers row 2 from column
    // index 254 to 256 with three dated blanks: 254 is IU, 255 is IV, the last column, and 256 is
    // dropped.
    const QByteArray blanksAndValues = xls::test::workbookOfSheets(
        xf(0) + xf(14),
        {blank(0, 0, 1) +
         xls::test::recordBytes(0x0203, xls::test::Bytes().u16(0).u16(0).u16(0).f64(1).data()) +
         blank(0, 1, 1) + blank(0, 1, 0) +
         xls::test::recordBytes(0x00BE,
                                xls::test::Bytes().u16(1).u16(254).u16(1).u16(1).u16(1).u16(256).data())});
    const Case cases[] = {
        {"blanks beside values",
         blanksAndValues,
         {u"--layout"_s},
         [](const QStringList& lines) {
             EXPECT_EQ(lines, (QStringList{u"sheet \"Sheet1\": default column width 8.43"_s,
                                           u"A1\tnumber\t1\tGeneral"_s, u"B1\tblank\t\tm/d/yyyy"_s,
                                           u"IU2\tblank\t\tm/d/yyyy"_s, u"IV2\tblank\t\tm/d/yyyy"_s}));
         }},
        {"40 empty sheets declaring the grid",
         xls::test::emptyDeclaredSheetsWorkbook(40),
         {u"--layout"_s},
         [](const QStringList& lines) {
             ASSERT_EQ(lines.size(), 40);
             EXPECT_EQ(lines[39], u"sheet \"Sheet40\": default column width 8.43"_s);
         }},
        {"4,000 runs of one dated column",
         xls::test::repeatedColumnRunsWorkbook(4000),
         {u"--layout"_s},
         [](const QStringList& lines) {
             // One line for the sheet, 4,000 for the column runs and one for the single cell make
             // 4,002, so index 4000 is the last run and 4001 the cell.
             ASSERT_EQ(lines.size(), 4002); // the column's date format is on its lines, not on 65,536 rows
             EXPECT_EQ(lines[4000], u"column IV width 20 format m/d/yyyy"_s);
             EXPECT_EQ(lines[4001], u"A1\tnumber\t1\tGeneral"_s);
         }},
        {"long headings with 100 names over them",
         xls::test::longDuplicateHeadingsWorkbook(100),
         {},
         [&heading](const QStringList& lines) {
             // One line is the sheet's own table and the other 100 are the names defined over the
             // same cells.
             ASSERT_EQ(lines.size(), 101);
             // A repeated heading gets a number, and the text is cut so that the whole stays at
             // 255 characters: 253 letters and "_1" for the second column, 251 letters and "_255"
             // for the last.
             const QString fields = heading + u" (ftFloat), "_s + heading.left(253) + u"_1 (ftFloat), "_s;
             EXPECT_TRUE(lines[0].startsWith(u"Sheet1$: "_s + fields)) << lines[0].left(600).toStdString();
             EXPECT_TRUE(lines[100].startsWith(u"Heading100: "_s + fields));
             EXPECT_TRUE(lines[100].endsWith(heading.left(251) + u"_255 (ftFloat)"_s));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = scratch.file(u"hostile.xls"_s);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(out.write(c.workbook), c.workbook.size());
        // Closing flushes the buffered bytes; without it the program could read an incomplete
        // workbook. The next case reuses the name, and Truncate clears what this one left.
        out.close();
        const ToolRun run = xlsql(c.options + QStringList{file});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        c.check(run.out.split(u'\n', Qt::SkipEmptyParts));
    }
}

// File names are values, never keys: each of these once could make xlsql read "a.xls" instead.
TEST_F(Xlsql, AFileNameCannotPointTheConnectionElsewhere) {
    // A decoy workbook with one telling sheet name: if that name turns up in the output, the wrong
    // file was opened.
    xls::WorkbookBuilder other;
    other.setText(other.addSheet(u"NotThisOne"_s), 0, 0, u"x"_s);
    other.save(scratch.file(u"a.xls"_s));
    // The names try a double quote, a single quote, no quote and both kinds together. With both in
    // one name, choosing the quote that the name lacks is not enough to wrap it.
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
