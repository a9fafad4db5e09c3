// Page 3 on a folder of generated weekly workbooks, against the embedded SQLite catalog and a real PostgreSQL.
#include "ShownWhole.h"
#include "book/Error.h"
#include "database/DatabaseConnection.h"
#include "database/DatabaseSettings.h"
#include "database/tests/PgTestDatabase.h"
#include "dataset/DatasetError.h"
#include "dataset/SqlTable.h"
#include "provider/ProviderError.h"
#include "provider/WorkbookConnection.h"
#include "quillet/ADO_1.h"
#include "testsupport/ScriptedDialogs.h"
#include "testsupport/TestPaths.h"
#include "transfer/TransferError.h"
#include "transfer/WeeklySalesTransfer.h"
#include "transfer/tests/WeeklyBooks.h"
#include "widgets/ColumnListGrid.h"
#include "widgets/FolderControls.h"
#include "widgets/PanelStatusBar.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using quillet::TfrmConnectingToExcelwithADO;
using quillettest::WeeklyBook;
using quillettest::weekRow;

namespace {

// Puts generated weekly workbooks in a scratch folder, has page 3 sum them into Sales_Analysis,
// and reads the table back. The transfer adds one row per workbook row to the window's own table,
// where they stay pending until one batch sends them. The tests therefore look in two places: the
// window for pending rows, labels and messages, and serverRows(), through a separate connection,
// for what was stored. SetUp() picks the catalog by environment variables before it builds the
// window. The last test stands apart from the fixture, since it needs a catalog that fails at
// start.
struct ServerRow {
    QString staff;
    QDateTime week;
    double hours;
    QString sales; // as the server gives it back, to see every decimal
};

class SalesTransfer : public testing::TestWithParam<const char*> {
protected:
    // The environment has to be complete before the window is built, as the window contacts the
    // catalog at start. A skip or a failed assertion here leaves out the test body, but TearDown()
    // still runs, so savedDirectory is stored first, and window and setting may both be null by
    // then.
    void SetUp() override {
        savedDirectory = QDir::currentPath();
        if (QByteArray(GetParam()) == "server") {
            if (!server.configured())
                GTEST_SKIP() << "no catalog server for this run (QUILLET_TEST_PG_HOST, or QUILLET_TEST_SERVER)";
            const auto [variable, value] = server.settingFor(server.sharedCatalog(QStringLiteral("Quillet")));
            setting = variable;
            qputenv(variable, value.toLocal8Bit());
        } else {
            // With both variables unset the embedded catalog is used, and XDG_DATA_HOME places its
            // file in this test's own scratch folder.
            qunsetenv("QUILLET_DB_HOST");
            qunsetenv("QUILLET_DB_ODBC");
            qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
        }
        window = std::make_unique<TfrmConnectingToExcelwithADO>();
        window->show();
        ASSERT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(u' ').toStdString();
        // The server's catalog is shared between tests, so rows of an earlier one would upset the
        // counts.
        serverExec(QStringLiteral("DELETE FROM Sales_Analysis"));
    }
    // The window goes first, while the settings it was built under still hold. The directory is
    // put back because one test moves into books, which is destroyed after this.
    void TearDown() override {
        window.reset();
        QDir::setCurrent(savedDirectory);
        if (setting)
            qunsetenv(setting);
    }

    void serverExec(const QString& sql) {
        QSqlQuery query(window->SQLcon->database());
        ASSERT_TRUE(query.exec(sql)) << query.lastError().text().toStdString();
    }
    // Chooses its catalog from the environment, so it has to run before TearDown(). The sort order
    // makes the row indexes in the tests predictable. A failed query is recorded as a failure and
    // gives an empty list, so callers assert the size before they index.
    std::vector<ServerRow> serverRows() {
        // A connection of its own: what another client of the server sees.
        database::DatabaseConnection probe;
        probe.open();
        QSqlQuery query(probe.database());
        EXPECT_TRUE(query.exec(QStringLiteral("SELECT Staff_Name, Week_Commencing, Hours_Worked, Total_Sales FROM "
                                              "Sales_Analysis ORDER BY Staff_Name, Week_Commencing")));
        std::vector<ServerRow> rows;
        while (query.next())
            rows.push_back({query.value(0).toString(), query.value(1).toDateTime(), query.value(2).toDouble(),
                            query.value(3).toString()});
        return rows;
    }

    // The list is taken at this moment: files written later are not in it, and one removed later
    // still is.
    void showFolder() { window->DirectoryListBox1->setDirectory(books.path()); }
    void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    QString status() const { return window->StatusBar1->panelText(1); }
    QStringList memoLines() const { return window->Memo1->toPlainText().split(u'\n'); }

    testsupport::ScriptedDialogs dialogs;
    testsupport::PgTestDatabase server;
    const char* setting = nullptr;
    testsupport::ScratchDir dataHome;
    testsupport::ScratchDir books;
    QString savedDirectory;
    std::unique_ptr<TfrmConnectingToExcelwithADO> window;
};

const QDate kWeek1(2006, 1, 2);
const QDate kWeek2(2006, 1, 9);

TEST_P(SalesTransfer, SumsRoundsAndSendsEveryRowInOneBatch) {
    // 124 characters, longer than the 100 that Staff_Name keeps: the memo must show the whole
    // name, the stored row its first 100, without the extension.
    const QString longName = QString(120, u'n') + QStringLiteral(".xls");
    WeeklyBook ann;
    // Halves at the fifth decimal go to the even neighbour: 0.03125 -> 0.0312, 0.09375 -> 0.0938.
    ann.rows.push_back(weekRow(kWeek1, {0.03125, 0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7}));
    // The two ties tell the rounding rules apart: rounding halves up would turn the first into
    // 0.0313, cutting off would turn the second into 0.0937, and only rounding to even passes
    // both. As 1/32 and 3/32 the values are exact in binary, so they are real ties.
    ann.rows.push_back(weekRow(kWeek2, {0.09375, 0, 0, 0, 0, 0, 0}, {0.5, 0, 0, 0, 0, 0, 0}));
    ann.save(books.file(QStringLiteral("ann week.xls")));
    WeeklyBook big;
    // Monday first in extended precision: 1e16 + 1 - 1e16 is 1, where doubles would give 0.
    big.rows.push_back(weekRow(kWeek1, {1e16, 1, -1e16, 0, 0, 0, 0}, {1e16, 1, -1e16, 0, 0, 0, 0}));
    big.save(books.file(longName));
    showFolder();
    EXPECT_EQ(window->lblHowMany->text(), QStringLiteral("The number of files in folder = 2"));

    click(window->btnOpenSQL);
    EXPECT_EQ(window->lblRecords->text(), QStringLiteral("No of records in database = 0"));
    quillettest::expectLabelsShownWhole(window->tsTransferData);
    click(window->btnReadAllBooks);

    // Asserted first, so a failed transfer shows its own reason before any row is indexed.
    ASSERT_EQ(status(), QStringLiteral("Working with Excel and Excel Workbooks"));
    EXPECT_EQ(memoLines(), (QStringList{QStringLiteral("Memo1"), QStringLiteral("ann week.xls"), longName,
                                        QStringLiteral("About to perform UpdateBatch on SQL Server")}));
    EXPECT_EQ(window->lblRecords->text(), QStringLiteral("No of records in database = 3"));
    quillettest::expectLabelsShownWhole(window->tsTransferData);
    EXPECT_EQ(quillet::SheetName, QStringLiteral("Sales2006"));
    EXPECT_FALSE(window->Sales_AnalysisTB->controlsDisabled());
    EXPECT_EQ(window->wwDBGrid1->visibleFields(),
              (QStringList{QStringLiteral("Staff_Name"), QStringLiteral("Week_Commencing"),
                           QStringLiteral("Hours_Worked"), QStringLiteral("Total_Sales")}));

    // Sorted by name, then week: the two rows of ann week.xls, the first with 1 + 2 + 3 + 4 + 5 +
    // 6 + 7 = 28 hours, then the row of the long name.
    const auto rows = serverRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].staff, QStringLiteral("ann week.xls"));
    EXPECT_EQ(rows[0].week.date(), kWeek1);
    EXPECT_DOUBLE_EQ(rows[0].hours, 28);
    EXPECT_EQ(rows[0].sales.toDouble(), 0.0312);
    EXPECT_EQ(rows[1].sales.toDouble(), 0.0938);
    EXPECT_EQ(rows[2].staff, longName.left(100));
    // 1e16 is above 2^53, where doubles lie 2 apart, so the added 1 would be lost before 1e16 is
    // taken off again; a 64-bit mantissa keeps it.
    EXPECT_DOUBLE_EQ(rows[2].hours, 1);
    EXPECT_EQ(rows[2].sales.toDouble(), 1);
}

// A weekly folder may hold .xls and Open XML workbooks together; each is read by its content.
TEST_P(SalesTransfer, ReadsXlsAndOpenXmlWorkbooksOfOneFolder) {
    WeeklyBook book;
    book.rows.push_back(weekRow(kWeek1, {2.5, 0, 0, 0, 0, 0, 0}, {8, 0, 0, 0, 0, 0, 0}));
    book.save(books.file(QStringLiteral("a week.xls")));
    // The same book grows between the saves: a week.xls holds one row and b week.xlsx two, three
    // in all, the last with 4 + 4 = 8 hours and 1 + 1 = 2 in sales.
    book.rows.push_back(weekRow(kWeek2, {1, 1, 0, 0, 0, 0, 0}, {4, 4, 0, 0, 0, 0, 0}));
    book.saveOpenXml(books.file(QStringLiteral("b week.xlsx")));
    showFolder();
    EXPECT_EQ(window->lblHowMany->text(), QStringLiteral("The number of files in folder = 2"));

    click(window->btnOpenSQL);
    click(window->btnReadAllBooks);
    EXPECT_EQ(memoLines(), (QStringList{QStringLiteral("Memo1"), QStringLiteral("a week.xls"),
                                        QStringLiteral("b week.xlsx"),
                                        QStringLiteral("About to perform UpdateBatch on SQL Server")}));
    const auto rows = serverRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].staff, QStringLiteral("b week.xlsx"));
    EXPECT_EQ(rows[1].week.date(), kWeek1);
    EXPECT_EQ(rows[1].sales.toDouble(), 2.5);
    EXPECT_EQ(rows[2].week.date(), kWeek2);
    EXPECT_DOUBLE_EQ(rows[2].hours, 8);
    EXPECT_EQ(rows[2].sales.toDouble(), 2);
}

TEST_P(SalesTransfer, HeadingsInAnyCaseAndOrderBlankCellsAndEmptyTables) {
    WeeklyBook shuffled;
    QStringList headings = quillettest::weeklyHeadings();
    std::reverse(headings.begin(), headings.end());
    for (QString& h : headings)
        h = h.toUpper();
    shuffled.headings = headings; // "SUN HRS WORKED" ... "WC"
    // Two weeks; the second has a blank Monday in a column of numbers, which reads as 0.
    for (const bool blankMonday : {false, true}) {
        QVariantList row;
        // Reversing the headings puts WC last, so the loop fills the day columns and the week
        // follows it. With Monday blank the sales come to 6 instead of 7, while the hours stay 7.
        for (int c = 0; c < headings.size() - 1; ++c)
            row << (blankMonday && headings[c] == QStringLiteral("MON SALES") ? QVariant() : QVariant(1.0));
        row << (blankMonday ? kWeek2 : kWeek1);
        shuffled.rows.push_back(row);
    }
    shuffled.save(books.file(QStringLiteral("b.xls")));

    WeeklyBook headingsOnly; // a heading missing too: columns are looked up only for rows to read
    headingsOnly.headings.removeOne(QStringLiteral("Wed Sales"));
    headingsOnly.save(books.file(QStringLiteral("A.xls")));

    WeeklyBook sheetOnly; // no defined name: the sheet of that name serves
    sheetOnly.defineName = false;
    sheetOnly.rows.push_back(weekRow(kWeek1, {}, {}));
    sheetOnly.save(books.file(QStringLiteral("c.xls")));
    showFolder();

    click(window->btnReadAllBooks); // without "Open SQL Table": the table opens, nothing is deleted
    ASSERT_EQ(status(), QStringLiteral("Working with Excel and Excel Workbooks"));
    // mid(1, 3) leaves out the memo's starting text and the closing batch line. A.xls is listed as
    // read, though it adds no row.
    EXPECT_EQ(memoLines().mid(1, 3),
              (QStringList{QStringLiteral("A.xls"), QStringLiteral("b.xls"), QStringLiteral("c.xls")}));
    const auto rows = serverRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].staff, QStringLiteral("b.xls"));
    EXPECT_EQ(rows[0].sales.toDouble(), 7);
    EXPECT_DOUBLE_EQ(rows[1].hours, 7);
    EXPECT_EQ(rows[1].week.date(), kWeek2);
    EXPECT_EQ(rows[1].sales.toDouble(), 6);
    EXPECT_EQ(rows[2].staff, QStringLiteral("c.xls"));
    EXPECT_DOUBLE_EQ(rows[2].hours, 0);
}

TEST_P(SalesTransfer, EmptyFolderGivesTheMessage) {
    showFolder();
    EXPECT_EQ(window->lblHowMany->text(), QStringLiteral("The number of files in folder = 0"));
    // The folder is checked before the table is touched, so the table stays closed.
    click(window->btnReadAllBooks);
    EXPECT_EQ(dialogs.messages(),
              QStringList{QStringLiteral("Please choose the correct folder before trying to process Excel workbooks")});
    EXPECT_FALSE(window->Sales_AnalysisTB->isOpen());
}

// The names put the good workbook first: its row is already pending when the bad one fails, so an
// empty server shows that the batch was held back, not that there was nothing to send.
TEST_P(SalesTransfer, ErrorsNameTheWorkbookAndSendNothing) {
    WeeklyBook good;
    good.rows.push_back(weekRow(kWeek1, {1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1}));
    good.save(books.file(QStringLiteral("a good.xls")));

    struct Case {
        const char* why;
        std::function<void(WeeklyBook&)> spoil;
        QStringList expected;
    };
    // Row values follow the order of the headings: rows[0][0] is the WC cell, rows[0][1] Mon
    // Sales. Removing the last heading takes away Sun Hrs Worked and leaves the row values as they
    // are. The expected parts name the workbook and, where they apply, the table, column and row.
    const Case cases[] = {
        {"no table", [](WeeklyBook& b) { b.defineName = false, b.sheetName = QStringLiteral("Other"); },
         {QStringLiteral("z bad.xls"), QStringLiteral("Sales2006")}},
        {"missing column", [](WeeklyBook& b) { b.headings.removeLast(); },
         {QStringLiteral("z bad.xls"), QStringLiteral("Sun Hrs Worked")}},
        {"text that is no number", [](WeeklyBook& b) { b.rows[0][1] = QStringLiteral("n/a"); },
         {QStringLiteral("z bad.xls"), QStringLiteral("n/a"), QStringLiteral("Mon Sales"), QStringLiteral("row 1")}},
        {"week as a plain number", [](WeeklyBook& b) { b.rows[0][0] = 38719.0; },
         {QStringLiteral("z bad.xls"), QStringLiteral("WC")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        WeeklyBook bad;
        bad.rows.push_back(weekRow(kWeek1, {2, 2, 2, 2, 2, 2, 2}, {2, 2, 2, 2, 2, 2, 2}));
        c.spoil(bad);
        bad.save(books.file(QStringLiteral("z bad.xls")));
        showFolder();
        click(window->btnOpenSQL);
        click(window->btnReadAllBooks);

        for (const QString& part : c.expected)
            EXPECT_TRUE(status().contains(part)) << status().toStdString();
        EXPECT_TRUE(serverRows().empty()) << "nothing reaches the server before the batch";
        // The name is written before the workbook is read, and no batch line follows it: the run
        // ended there.
        EXPECT_EQ(memoLines().last(), QStringLiteral("z bad.xls"));
        EXPECT_FALSE(window->Sales_AnalysisTB->controlsDisabled()) << "the grid follows the table again";
        EXPECT_EQ(window->Sales_AnalysisTB->state(), dataset::DatasetState::Browse) << "no half-filled row";
        EXPECT_EQ(window->Sales_AnalysisTB->recordCount(), 1) << "the good workbook's row stays pending";
        // Also resets the table for the next case, which expects a count of 1 again.
        click(window->btnSQLClose); // drops the pending row
        EXPECT_FALSE(window->Sales_AnalysisTB->isOpen());
    }
    QFile::remove(books.file(QStringLiteral("z bad.xls")));
    showFolder();
    // Each of the four cases left one pending row; had closing kept them, this batch would send
    // them too and the count would exceed 1.
    click(window->btnReadAllBooks);
    EXPECT_EQ(serverRows().size(), 1u) << "closing dropped the earlier pending rows";
}

// Also accepts classes derived from Cause. Each instance is a plain function, so the case table
// can hold it as a pointer; casting a pointer gives null on a mismatch instead of throwing.
template <class Cause>
bool isA(const std::exception& e) {
    return dynamic_cast<const Cause*>(&e) != nullptr;
}

// The page shows the message; a caller of the transfer can also tell where an error struck and, by its
// type, what struck there, nested in the transfer's error.
TEST_P(SalesTransfer, ErrorsKeepWhereTheyStruckAndTheirCause) {
    // The workbook is written and passed by its bare name, which is resolved against the current
    // directory.
    QDir::setCurrent(books.path());
    const QString workbook = QStringLiteral("Workbook \u201Cz bad.xls\u201D");
    const QString table = workbook + QStringLiteral(", table Sales2006");
    // Turns a change to a good book into a function that writes the changed book later, when its
    // case runs. spoil is captured by value: the parameter refers to a temporary that is gone by
    // the time the result is called.
    const auto weekly = [](const std::function<void(WeeklyBook&)>& spoil) {
        return [spoil] {
            WeeklyBook book;
            book.rows.push_back(weekRow(kWeek1, {2, 2, 2, 2, 2, 2, 2}, {2, 2, 2, 2, 2, 2, 2}));
            spoil(book);
            book.save(QStringLiteral("z bad.xls"));
        };
    };
    // The place grows with the depth reached: the workbook alone when it cannot be read or has no
    // such table, then the table when a column is missing, then the data row when a cell is wrong.
    // A missing column stops the transfer before any row, so its place names none.
    const struct {
        const char* why;
        std::function<void()> write;
        QString where;
        bool (*causeIs)(const std::exception&);
    } cases[] = {
        {"no workbook",
         [] {
             QFile file(QStringLiteral("z bad.xls"));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write(QByteArray(4096, 'x'));
         },
         workbook, isA<book::NotAWorkbook>},
        {"no table",
         weekly([](WeeklyBook& b) { b.defineName = false, b.sheetName = QStringLiteral("Other"); }), workbook,
         isA<provider::SqlError>},
        {"missing column", weekly([](WeeklyBook& b) { b.headings.removeLast(); }), table,
         isA<dataset::DatasetError>},
        {"text that is no number", weekly([](WeeklyBook& b) { b.rows[0][1] = QStringLiteral("n/a"); }),
         table + QStringLiteral(", data row 1"), isA<dataset::DatasetError>},
    };
    window->ADC1->setLoginPrompt(false); // as the page does
    window->Sales_AnalysisTB->open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        c.write();
        transfer::WeeklySalesTransfer transfer(*window->ADC1, *window->ADOQuery1, *window->Sales_AnalysisTB);
        try {
            transfer.transferWorkbook(QStringLiteral("z bad.xls"), QStringLiteral("Sales2006"));
            ADD_FAILURE() << "transferred";
        } catch (const transfer::TransferError& e) {
            EXPECT_EQ(e.where(), c.where);
            // rethrow_nested() ends the whole program when nothing is nested, so this has to be an
            // assertion that leaves the test first.
            ASSERT_TRUE(e.nested_ptr());
            try {
                e.rethrow_nested();
            } catch (const std::exception& cause) {
                EXPECT_TRUE(c.causeIs(cause)) << typeid(cause).name() << ": " << cause.what();
                EXPECT_EQ(e.message(), c.where + QStringLiteral(": ") + QString::fromUtf8(cause.what()));
            }
        }
    }
}

// A named pipe once held the transfer's read-ahead for ever, a link to a device read until memory ran out:
// they are skipped as a vanished file is.
TEST_P(SalesTransfer, VanishedFilesPipesAndDevicesAreSkippedSilently) {
    WeeklyBook book;
    book.rows.push_back(weekRow(kWeek1, {1, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0}));
    book.save(books.file(QStringLiteral("a.xls")));
    book.save(books.file(QStringLiteral("b.xls")));
    // Opening a pipe to read waits for a writer, and none comes here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(books.file(QStringLiteral("c.xls"))).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), books.file(QStringLiteral("d.xls"))));
    showFolder();
    EXPECT_EQ(window->lblHowMany->text(), QStringLiteral("The number of files in folder = 4"));
    // Removed after the listing, so the transfer still has its name. Skipped files get no line in
    // the memo.
    QFile::remove(books.file(QStringLiteral("a.xls")));
    click(window->btnReadAllBooks);
    EXPECT_EQ(status(), QStringLiteral("Working with Excel and Excel Workbooks"));
    EXPECT_EQ(memoLines(), (QStringList{QStringLiteral("Memo1"), QStringLiteral("b.xls"),
                                        QStringLiteral("About to perform UpdateBatch on SQL Server")}));
    EXPECT_EQ(serverRows().size(), 1u);
}

// "a:week.xls" is a file of the folder shown, not week.xls on drive A:, where a decoy waits.
TEST_P(SalesTransfer, AListedNameIsNeverReadAsADrivePath) {
    testsupport::ScratchDir driveA;
    WeeklyBook decoy;
    // 500 against the 2 of the listed file: the stored total tells which of the two was read.
    decoy.rows.push_back(weekRow(kWeek1, {500, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0}));
    decoy.save(driveA.file(QStringLiteral("week.xls")));
    qputenv("WB_DRIVE_A", driveA.path().toLocal8Bit());
    WeeklyBook book;
    book.rows.push_back(weekRow(kWeek1, {2, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0}));
    book.save(books.file(QStringLiteral("a:week.xls")));
    showFolder();
    click(window->btnReadAllBooks);
    // Unset before the first assertion, which could leave the test early and pass the drive on to
    // later ones.
    qunsetenv("WB_DRIVE_A");
    ASSERT_EQ(status(), QStringLiteral("Working with Excel and Excel Workbooks"));
    const auto rows = serverRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].staff, QStringLiteral("a:week.xls"));
    EXPECT_EQ(rows[0].sales.toDouble(), 2);
    EXPECT_EQ(memoLines().mid(1, 1), QStringList{QStringLiteral("a:week.xls")});
}

INSTANTIATE_TEST_SUITE_P(Catalogs, SalesTransfer, testing::Values("sqlite", "server"));

// A server that cannot be reached is named, at start and on "Open SQL Table", with the setting that chose it
// and the way back to the embedded catalog, in one line without the driver's internals.
TEST(SalesTransferUnreachable, TheMessageNamesTheSettingThatChoseTheServer) {
    testsupport::ScriptedDialogs dialogs;
    testsupport::ScratchDir dataHome;
    const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    qputenv("QUILLET_DB_HOST", "/nonexistent-wb-socket-folder");
    TfrmConnectingToExcelwithADO window;
    window.show();
    QTest::mouseClick(window.btnOpenSQL, Qt::LeftButton);
    // The panel names files by their names; its tooltip holds the whole message.
    const QString shown = window.StatusBar1->panelToolTip(1);
    // Put back before the checks, as a failed ASSERT returns at once.
    qunsetenv("QUILLET_DB_HOST");
    qputenv("XDG_DATA_HOME", savedDataHome);
    // Anchored at both ends, so the whole message must match. The driver's text, up to the
    // question mark, may say anything but must hold no tab or line break. The path is escaped
    // because its dots would otherwise match any character.
    const QRegularExpression whole(
        QStringLiteral("^Cannot connect to the database \u201CQuillet\u201D on host \u201C/nonexistent-wb-socket-folder\u201D, which "
                       "QUILLET_DB_HOST names: connection to server on socket [^\\t\\n]+\\? Unset QUILLET_DB_HOST "
                       "to use the embedded catalog \u201C%1\u201D instead\\.$")
            .arg(QRegularExpression::escape(dataHome.file(QStringLiteral("workbooks/Quillet.sqlite")))));
    // One box only, from the start; the failed click reports in the panel, whose tooltip must hold
    // the same text.
    ASSERT_EQ(dialogs.errors().size(), 1);
    EXPECT_TRUE(whole.match(dialogs.errors()[0]).hasMatch()) << dialogs.errors()[0].toStdString();
    EXPECT_TRUE(whole.match(shown).hasMatch()) << shown.toStdString();
}

} // namespace
