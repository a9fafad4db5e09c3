// The writer against our own reader: new workbooks, edits, row deletion, long strings, safe saving.

#include "testsupport/TestPaths.h"
#include "xls/writer/WorkbookBuilder.h"
#include "xls/writer/WorkbookEditor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using book::CellKind;
using xls::Workbook;
using xls::WorkbookBuilder;
using xls::WorkbookEditor;

// EXPECT reports a failed open without stopping the test, and readAll then gives an empty array.
// ASSERT cannot be used here because it returns void and this function returns a value.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// A small workbook of two sheets with every kind of cell and a defined name.
QString makeFixture(const testsupport::ScratchDir& dir, const QString& name = QStringLiteral("fixture.xls")) {
    // Later tests count on these values: row 0 is the header, and row r holds "Row r", r * 1.25, 1
    // January 2024 plus r days, and true for even r. Row 4 thus has 5.0, 5 January and true.
    // Changing the fixture means changing the numbers expected below.
    WorkbookBuilder b;
    const int data = b.addSheet(QStringLiteral("Data"));
    const int other = b.addSheet(QStringLiteral("Other sheet"));
    b.setText(data, 0, 0, QStringLiteral("Name"));
    b.setText(data, 0, 1, QStringLiteral("Amount"));
    b.setText(data, 0, 2, QStringLiteral("Date"));
    b.setText(data, 0, 3, QStringLiteral("Paid"));
    for (int r = 1; r <= 40; ++r) {
        b.setText(data, r, 0, QStringLiteral("Row %1").arg(r));
        b.setCurrency(data, r, 1, r * 1.25);
        b.setDate(data, r, 2, QDate(2024, 1, 1).addDays(r));
        b.setBoolean(data, r, 3, r % 2 == 0);
    }
    b.setNumber(other, 5, 5, 42);
    // Area takes the sheet, then the first row and column, then the last row and column, both ends
    // included: rows 0 to 40 and columns 0 to 3 cover the header and the 40 data rows.
    b.addName(QStringLiteral("Table"), {data, 0, 0, 40, 3});
    b.addName(QStringLiteral("Answer"), {other, 5, 5, 5, 5});
    const QString path = dir.file(name);
    b.save(path);
    return path;
}

TEST(WorkbookBuilder, WritesTypedCellsNamesAndFormatsOurReaderReads) {
    testsupport::ScratchDir dir;
    const QString path = makeFixture(dir);
    const Workbook wb = Workbook::open(path);
    ASSERT_EQ(wb.biffVersion(), 8);
    ASSERT_EQ(wb.sheetCount(), 2);
    EXPECT_EQ(wb.sheetInfo(1).name, QStringLiteral("Other sheet"));
    const book::Sheet& s = wb.sheet(0);
    EXPECT_EQ(s.rowCount(), 41);
    EXPECT_EQ(s.colCount(), 4);
    EXPECT_EQ(s.cell(0, 1).text(), QStringLiteral("Amount"));
    EXPECT_EQ(s.cell(7, 0).text(), QStringLiteral("Row 7"));
    EXPECT_DOUBLE_EQ(s.cell(4, 1).number(), 5.0);
    EXPECT_EQ(wb.numberStyle(s.cell(4, 1)), book::NumberStyle::Currency);
    EXPECT_EQ(wb.numberStyle(s.cell(4, 2)), book::NumberStyle::Date);
    EXPECT_EQ(Workbook::serialToDateTime(s.cell(4, 2).number(), false).date(), QDate(2024, 1, 5));
    EXPECT_EQ(s.cell(4, 3).kind(), CellKind::Boolean);
    EXPECT_TRUE(s.cell(4, 3).boolean());
    EXPECT_DOUBLE_EQ(wb.sheet(1).cell(5, 5).number(), 42);

    ASSERT_EQ(wb.names().size(), 2u);
    // An ASSERT, because the lines below dereference the optional area, which is undefined
    // behaviour for a name without one.
    ASSERT_TRUE(wb.names()[0].area);
    EXPECT_EQ(wb.names()[0].name, QStringLiteral("Table"));
    EXPECT_EQ(*wb.names()[0].area, (book::Area{0, 0, 0, 40, 3}));
    ASSERT_TRUE(wb.names()[1].area);
    EXPECT_EQ(*wb.names()[1].area, (book::Area{1, 5, 5, 5, 5}));
}

// Three writes touch two cells, one of them twice and row 10 before row 0, so the file must come
// out with two cells: "later" at (10,2) and 2 at (0,0).
TEST(WorkbookBuilder, LastWriteOfACellWinsAndOrderDoesNotMatter) {
    testsupport::ScratchDir dir;
    WorkbookBuilder b;
    const int s = b.addSheet(QStringLiteral("S"));
    b.setNumber(s, 10, 2, 1);
    b.setNumber(s, 0, 0, 2);
    b.setText(s, 10, 2, QStringLiteral("later"));
    b.save(dir.file(QStringLiteral("o.xls")));
    const Workbook wb = Workbook::open(dir.file(QStringLiteral("o.xls")));
    EXPECT_EQ(wb.sheet(0).cell(10, 2).text(), QStringLiteral("later"));
    EXPECT_DOUBLE_EQ(wb.sheet(0).cell(0, 0).number(), 2);
    EXPECT_EQ(wb.sheet(0).cellCount(), 2u);
}

TEST(WorkbookBuilder, RefusesBadSheetNamesAndCellsOutsideTheSheet) {
    WorkbookBuilder b;
    EXPECT_THROW(b.addSheet(QString()), book::Error);
    EXPECT_THROW(b.addSheet(QStringLiteral("a/b")), book::Error);
    b.addSheet(QStringLiteral("Sheet"));
    EXPECT_THROW(b.addSheet(QStringLiteral("SHEET")), book::Error);
    // BIFF8 has 65536 rows and 256 columns, so 65535 and 255 are the last indexes and these are
    // one past them.
    EXPECT_THROW(b.setNumber(0, 65536, 0, 1), book::Error);
    EXPECT_THROW(b.setNumber(0, 0, 256, 1), book::Error);
    // Only sheet 0 exists at this point. Index 1 would be valid if a rejected addSheet had left a
    // sheet behind.
    EXPECT_THROW(b.setNumber(1, 0, 0, 1), book::Error);
}

TEST(WorkbookEditor, EditsKeepFormatsAndEverythingElse) {
    testsupport::ScratchDir dir;
    const QString path = makeFixture(dir);
    {
        WorkbookEditor editor(path);
        editor.setNumber(0, 3, 1, 99.5);                                 // currency XF kept
        editor.setText(0, 3, 0, QStringLiteral("Changed \u00E9\u4E2D")); // a new shared string
        editor.setBoolean(0, 4, 3, false);
        editor.clearCell(0, 5, 0);
        editor.setNumber(1, 0, 0, -7);
        editor.save();
    }
    const Workbook wb = Workbook::open(path);
    const book::Sheet& s = wb.sheet(0);
    EXPECT_DOUBLE_EQ(s.cell(3, 1).number(), 99.5);
    EXPECT_EQ(wb.numberStyle(s.cell(3, 1)), book::NumberStyle::Currency);
    EXPECT_EQ(s.cell(3, 0).text(), QStringLiteral("Changed \u00E9\u4E2D"));
    EXPECT_EQ(s.cell(4, 3).kind(), CellKind::Boolean);
    EXPECT_FALSE(s.cell(4, 3).boolean());
    EXPECT_TRUE(s.cell(5, 0).isEmpty());
    EXPECT_EQ(s.cell(6, 0).text(), QStringLiteral("Row 6"));
    EXPECT_EQ(s.cell(40, 0).text(), QStringLiteral("Row 40"));
    EXPECT_DOUBLE_EQ(wb.sheet(1).cell(0, 0).number(), -7);
    EXPECT_DOUBLE_EQ(wb.sheet(1).cell(5, 5).number(), 42);
    EXPECT_EQ(wb.names().size(), 2u);
}

TEST(WorkbookEditor, DeleteRowShiftsEveryRowBelowUp) {
    testsupport::ScratchDir dir;
    const QString path = makeFixture(dir);
    {
        WorkbookEditor editor(path);
        editor.setNumber(0, 20, 1, 1000); // an edit below the deleted row moves with it
        // Both calls name rows as they were when the file was read, so they remove "Row 2" and
        // "Row 3"; the first delete does not shift what the second means. Old row 4 then lands at
        // row 2, old row 20 with its edit at 18 and old row 40 at 38.
        editor.deleteRow(0, 2);
        editor.deleteRow(0, 3); // rows as read
        editor.save();
    }
    const Workbook wb = Workbook::open(path);
    const book::Sheet& s = wb.sheet(0);
    EXPECT_EQ(s.rowCount(), 39);
    EXPECT_EQ(s.cell(1, 0).text(), QStringLiteral("Row 1"));
    EXPECT_EQ(s.cell(2, 0).text(), QStringLiteral("Row 4"));
    EXPECT_EQ(s.cell(38, 0).text(), QStringLiteral("Row 40"));
    EXPECT_DOUBLE_EQ(s.cell(18, 1).number(), 1000);
    EXPECT_EQ(Workbook::serialToDateTime(s.cell(2, 2).number(), false).date(), QDate(2024, 1, 5));
}

TEST(WorkbookEditor, RowBelowTheLastGetsARealNumberAndARealDate) {
    testsupport::ScratchDir dir;
    const QString path = makeFixture(dir);
    {
        WorkbookEditor editor(path);
        editor.setText(0, 41, 0, QStringLiteral("New row"));
        editor.setNumber(0, 41, 1, 12.5);
        // Takes the date as a serial number. The cell stays a Number, and only its format makes it
        // a date, which is why both kind and number style are checked.
        editor.setDate(0, 41, 2, 45500);
        editor.setNumber(0, 300, 7, 3); // far below, in a block of its own
        editor.save();
    }
    const Workbook wb = Workbook::open(path);
    const book::Sheet& s = wb.sheet(0);
    EXPECT_EQ(s.cell(41, 0).text(), QStringLiteral("New row"));
    EXPECT_EQ(s.cell(41, 1).kind(), CellKind::Number);
    EXPECT_EQ(s.cell(41, 2).kind(), CellKind::Number);
    EXPECT_DOUBLE_EQ(s.cell(41, 2).number(), 45500);
    EXPECT_TRUE(book::isDateOrTime(wb.numberStyle(s.cell(41, 2))));
    EXPECT_DOUBLE_EQ(s.cell(300, 7).number(), 3);
    ASSERT_TRUE(s.dimensions());
    // Dimensions hold one past the last used row and column, so the cell at (300,7) must push them
    // to 301 and 8.
    EXPECT_EQ(s.dimensions()->lastRowPlus1, 301);
    EXPECT_EQ(s.dimensions()->lastColPlus1, 8);
}

TEST(WorkbookEditor, DateWithoutAnyDateFormatAddsAnXf) {
    testsupport::ScratchDir dir;
    WorkbookBuilder b;
    b.addSheet(QStringLiteral("S"));
    b.setNumber(0, 0, 0, 1);
    const QString path = dir.file(QStringLiteral("plain.xls"));
    b.save(path);
    // The builder's workbook has a yyyy-mm-dd XF; the editor reuses it.
    {
        WorkbookEditor editor(path);
        // Row 1 has no cell whose format could be kept, so the date format has to come from
        // elsewhere in the workbook. The half day stays in the stored number even though the style
        // found is a plain date.
        editor.setDate(0, 1, 0, 45000.5);
        editor.save();
    }
    const Workbook wb = Workbook::open(path);
    EXPECT_EQ(wb.numberStyle(wb.sheet(0).cell(1, 0)), book::NumberStyle::Date);
    EXPECT_DOUBLE_EQ(wb.sheet(0).cell(1, 0).number(), 45000.5);
}

TEST(WorkbookEditor, LongTextsSurviveIncludingContinueSplits) {
    testsupport::ScratchDir dir;
    const QString path = makeFixture(dir);
    const QString latin(300, QLatin1Char('x'));
    QString wide;
    // Each character needs two bytes, and the run through 500 different ones lets a piece lost or
    // repeated at a split show up.
    for (int i = 0; i < 9000; ++i)
        wide += QChar(0x4E00 + i % 500); // 18,000 bytes: split over several CONTINUE records
    // The euro sign is the one character that needs two bytes, and it comes after 8300 others,
    // past the 8224 bytes a record body can hold. Judging the width from the first piece alone
    // would lose it.
    QString mixed =
        QString(8300, QLatin1Char('a')) + QStringLiteral("\u20AC") + QString(5000, QLatin1Char('b'));
    {
        WorkbookEditor editor(path);
        editor.setText(0, 1, 0, latin);
        editor.setText(0, 2, 0, wide);
        editor.setText(0, 3, 0, mixed);
        editor.save();
        // A second save works on the saved file and must keep what the first wrote.
        editor.setText(0, 4, 0, QStringLiteral("after"));
        editor.save();
    }
    const Workbook wb = Workbook::open(path);
    const book::Sheet& s = wb.sheet(0);
    EXPECT_EQ(s.cell(1, 0).text(), latin);
    EXPECT_EQ(s.cell(2, 0).text(), wide);
    EXPECT_EQ(s.cell(3, 0).text(), mixed);
    EXPECT_EQ(s.cell(4, 0).text(), QStringLiteral("after"));
    EXPECT_EQ(s.cell(0, 1).text(), QStringLiteral("Amount"));
}

TEST(WorkbookEditor, FileReplacedSinceOpenIsNotOverwritten) {
    testsupport::ScratchDir dir;
    const QString path = makeFixture(dir);
    // The editor is opened before the swap, so save has to notice that the path now leads to a
    // different file from the one it read.
    WorkbookEditor editor(path);
    editor.setNumber(0, 1, 1, 5);
    // Someone else saves a different workbook under the same name.
    const QString other = makeFixture(dir, QStringLiteral("other.xls"));
    {
        WorkbookEditor e2(other);
        e2.setNumber(0, 1, 1, 777);
        e2.save();
    }
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(other, path));
    const QByteArray before = fileBytes(path);
    EXPECT_THROW(editor.save(), book::WorkbookReplaced);
    EXPECT_EQ(fileBytes(path), before);
    // other.xls has moved to path, so a second file here would be something the refused save left
    // behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

// The editor reads the file the connection read, which may have become a pipe or a link to a device since.
TEST(WorkbookEditor, APipeOrADeviceIsRefusedWithoutWaiting) {
    testsupport::ScratchDir dir;
    const QString pipe = dir.file(QStringLiteral("pipe.xls"));
    // Opening a pipe for reading normally blocks until a writer appears, and /dev/zero never ends,
    // so a constructor that simply opened and read would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString zero = dir.file(QStringLiteral("zero.xls"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    for (const QString& path : {pipe, zero}) {
        SCOPED_TRACE(path.toStdString());
        // Braces are needed: WorkbookEditor(path) as a statement would declare a variable named
        // path.
        EXPECT_THROW(WorkbookEditor{path}, book::NotAWorkbook);
    }
}

TEST(WorkbookEditor, ContentChangedInPlaceIsDetected) {
    testsupport::ScratchDir dir;
    const QString path = makeFixture(dir);
    WorkbookEditor editor(path);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Only the last byte is replaced, so the size stays; the test relies on that byte not
        // being 1 already.
        f.seek(f.size() - 1);
        f.write("\x01", 1);
    }
    // Same size; put the old times back so that only the content tells.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    // The QFile is closed by now; data flushed on closing it later would set a new modification
    // time again.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    editor.setNumber(0, 1, 1, 5);
    EXPECT_THROW(editor.save(), book::WorkbookReplaced);
}

TEST(WorkbookEditor, ReadOnlyFileGivesAClearErrorAndStaysUnchanged) {
    testsupport::ScratchDir dir;
    const QString path = makeFixture(dir);
    // Replacing a file by rename needs write access only to the directory, so save has to look at
    // the file's own permission. The constructor accepts the file, since reading is allowed, and
    // the refusal comes from save.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
    const QByteArray before = fileBytes(path);
    WorkbookEditor editor(path);
    editor.setNumber(0, 1, 1, 5);
    try {
        editor.save();
        FAIL() << "saved a read-only file";
    } catch (const book::ReadOnlyWorkbook& e) {
        EXPECT_TRUE(e.message().contains(path));
        EXPECT_TRUE(e.message().contains(QStringLiteral("read-only")));
    }
    EXPECT_EQ(fileBytes(path), before);
}

// A workbook opened through a symbolic link is saved into the file the link leads to; the link stays.
TEST(WorkbookEditor, SavingThroughALinkWritesTheLinkedFile) {
    testsupport::ScratchDir dir;
    const QString path = makeFixture(dir);
    const QString link = dir.file(QStringLiteral("link.xls"));
    ASSERT_TRUE(QFile::link(QStringLiteral("fixture.xls"), link));
    {
        WorkbookEditor editor(link);
        editor.setNumber(0, 1, 1, 5);
        editor.save();
    }
    // A rename onto the link's name would turn the link into an ordinary file, so save has to work
    // on the path it leads to.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_DOUBLE_EQ(Workbook::open(path).sheet(0).cell(1, 1).number(), 5);
    // Two entries are expected, workbook and link. Hidden and System widen the listing so that a
    // leftover dot file would be counted too.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
}

// Another name for the same file would keep the old content after a replacement: refused.
TEST(WorkbookEditor, AHardLinkedWorkbookIsRefusedAndUnchanged) {
    testsupport::ScratchDir dir;
    const QString path = makeFixture(dir);
    ASSERT_EQ(::link(QFile::encodeName(path).constData(),
                     QFile::encodeName(dir.file(QStringLiteral("other.xls"))).constData()),
              0);
    const QByteArray before = fileBytes(path);
    WorkbookEditor editor(path);
    editor.setNumber(0, 1, 1, 5);
    try {
        editor.save();
        FAIL() << "saved over a hard link";
    } catch (const book::WriteFailed& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("hard link"))) << e.what();
        EXPECT_TRUE(e.message().contains(path)) << e.what();
    }
    EXPECT_EQ(fileBytes(path), before);
}

TEST(WorkbookEditor, CrashBeforeRenameLeavesTheOriginalIntact) {
    testsupport::ScratchDir dir;
    const QString path = makeFixture(dir);
    const QByteArray before = fileBytes(path);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        WorkbookEditor editor(path);
        editor.setNumber(0, 1, 1, 5);
        // _exit ends the process at once without destructors or exit handlers, so no clean-up by
        // the editor can run, as in a crash. Code 3 tells that the hook was reached; a save that
        // ran through would end with 0.
        editor.setSaveHooks({[](const QString&) { ::_exit(3); }});
        editor.save();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_DOUBLE_EQ(Workbook::open(path).sheet(0).cell(1, 1).number(), 1.25);
}

TEST(WorkbookEditor, FailedSaveRemovesItsTemporaryFile) {
    testsupport::ScratchDir dir;
    const QString path = makeFixture(dir);
    WorkbookEditor editor(path);
    editor.setNumber(0, 1, 1, 5);
    // The hook gets the path of the temporary file and checks that it exists, as the listing below
    // would prove nothing if none had been written. The exception must pass through save to the
    // caller.
    editor.setSaveHooks({[](const QString& temp) {
        EXPECT_TRUE(QFileInfo::exists(temp));
        throw std::runtime_error("stop");
    }});
    EXPECT_THROW(editor.save(), std::runtime_error);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("fixture.xls")});
}

} // namespace
