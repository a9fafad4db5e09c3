/*
 * Drives a query over a real .xls file in a scratch directory the way a grid would: open, move to
 * a record, edit or append, set values, post, delete, refresh. The fixture binds a query to a
 * connection, and opening the query opens the connection. Saved changes are checked by reading the
 * file anew with xls::Workbook, so a change held only in memory cannot pass. Sheet rows count from
 * 0 with the heading in row 0, while record numbers count from 1, so in an unsorted result record
 * n starts out at sheet row n.
 */
#include "provider/WorkbookQuery.h"

#include "Fixtures.h"
#include "book/Error.h"
#include "dataset/Bcd.h"
#include "provider/ProviderError.h"
#include "testsupport/TestPaths.h"
#include "xls/Workbook.h"
#include "xls/writer/WorkbookBuilder.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace provider;
using namespace Qt::StringLiterals;
using dataset::FieldType;

namespace {

class SalesQuery : public testing::Test {
protected:
    // The connection is only configured here, not opened, so that a test can see query.open()
    // connect it. The book must be written first, as the connection string points at it.
    void SetUp() override {
        path = scratch.file(u"sales.xls"_s);
        fixtures::writeSalesBook(path);
        connection.setLoginPrompt(false);
        connection.setConnectionString(fixtures::connectionString(path));
    }
    void openOn(const QString& sql) {
        query.setSql(sql);
        query.open();
    }
    // Reads the first sheet from disk, not from the query's records. Starting at row 1 leaves out
    // the heading.
    QStringList namesInFile() const {
        const xls::Workbook book = xls::Workbook::open(path);
        QStringList names;
        for (int r = 1; r < book.sheet(0).rowCount(); ++r)
            names << book.sheet(0).cell(r, fixtures::Name).text();
        return names;
    }
    // The order matters: query takes a reference to connection and must be declared after it.
    // Destruction runs backwards, so the query goes first, then the connection, and the scratch
    // directory last.
    testsupport::ScratchDir scratch;
    QString path;
    WorkbookConnection connection;
    WorkbookQuery query{connection};
};

} // namespace

TEST_F(SalesQuery, OpeningConnectsAndTypesTheFields) {
    openOn(selectAllFrom(u"Sales$"_s));
    EXPECT_TRUE(connection.isConnected());
    EXPECT_EQ(query.recordCount(), 3);
    const std::pair<const char16_t*, FieldType> expected[] = {
        {u"Name", FieldType::ftWideString}, {u"Amount", FieldType::ftFloat}, {u"When", FieldType::ftDateTime},
        {u"Paid", FieldType::ftBoolean},    {u"Price", FieldType::ftBCD},    {u"Long", FieldType::ftMemo},
    };
    for (const auto& [name, type] : expected)
        EXPECT_EQ(query.fieldByName(QString::fromUtf16(name)).type(), type)
            << QString::fromUtf16(name).toStdString();
    // Record numbers start at 1, so this is the last of the three records. The next line asks for
    // "price" to show that field lookup ignores case.
    query.setRecNo(3);
    EXPECT_EQ(query.fieldByName(u"price"_s).asBcd(), dataset::Bcd::fromString(u"3.75"_s));
    EXPECT_EQ(query.fieldByName(u"When"_s).asDateTime(), QDateTime(QDate(2006, 1, 3), QTime(0, 0)));
    EXPECT_TRUE(query.canModify());
    EXPECT_EQ(query.sourceTable(), u"Sales$"_s);
}

TEST_F(SalesQuery, CanModifyOnlyResultsMadeOfOneTablesColumns) {
    const std::pair<const char16_t*, bool> cases[] = {
        {u"SELECT Name, Amount FROM [Sales$] WHERE Paid", true},
        {u"SELECT COUNT(*) FROM [Sales$]", false},
        {u"SELECT s.Name, r.Region FROM [Sales$] s JOIN [Regions$] r ON r.Name = s.Name", false},
    };
    for (const auto& [sql, modifiable] : cases) {
        // The query is still closed on the first pass, so close() must also work on a query that
        // is not open.
        query.close();
        openOn(QString::fromUtf16(sql));
        EXPECT_EQ(query.canModify(), modifiable) << QString::fromUtf16(sql).toStdString();
    }
    // The join, the last case, is still open here; edit() has to refuse such a result itself and
    // not leave the failure to post().
    EXPECT_THROW(query.edit(), std::exception);
}

TEST_F(SalesQuery, AnEditRewritesOnlyTheChangedCellsOfThatRow) {
    openOn(u"SELECT Name, Amount, Mixed FROM [Sales$] ORDER BY Name DESC"_s); // Cy, Bob, Ann
    // Descending order puts Cy first, so record 2 is Bob, who is at sheet row 2.
    query.setRecNo(2);
    query.edit();
    query.fieldByName(u"Amount"_s).setValue(42.25);
    query.post();

    const xls::Workbook book = xls::Workbook::open(path);
    EXPECT_EQ(book.sheet(0).cell(2, fixtures::Amount).number(), 42.25);
    // The mixed column was not written back as text.
    EXPECT_EQ(book.sheet(0).cell(1, fixtures::Mixed).kind(), book::CellKind::Number);
    // A date is stored as a number with a date format, so row 3's date-time is also of kind
    // Number. Rows 1 and 3 were not edited; a Text kind here would mean the post had rewritten
    // cells outside its row.
    EXPECT_EQ(book.sheet(0).cell(3, fixtures::Mixed).kind(), book::CellKind::Number);
}

TEST_F(SalesQuery, AnInsertLandsBelowTheLastRowWithRealNumbersAndDates) {
    openOn(selectAllFrom(u"Sales$"_s));
    query.append();
    query.fieldByName(u"Name"_s).setValue(u"Dee"_s);
    query.fieldByName(u"Amount"_s).setValue(5.5);
    query.fieldByName(u"When"_s).setValue(QDateTime(QDate(2007, 2, 3), QTime(0, 0)));
    query.fieldByName(u"Paid"_s).setValue(true);
    query.post();

    const xls::Workbook book = xls::Workbook::open(path);
    const book::Sheet& sheet = book.sheet(0);
    // Heading, three old rows and the new one make 5, so the insert is at index 4. The test stops
    // here on any other count, since the checks below read that row.
    ASSERT_EQ(sheet.rowCount(), 5);
    EXPECT_EQ(sheet.cell(4, fixtures::Name).text(), u"Dee"_s);
    EXPECT_EQ(sheet.cell(4, fixtures::Amount).kind(), book::CellKind::Number);
    EXPECT_EQ(sheet.cell(4, fixtures::Amount).number(), 5.5);
    // The file has no cell kind for dates: the value is a number, and only the number style tells
    // it from a plain one. Both are checked, or a bare serial number would pass.
    const book::Cell when = sheet.cell(4, fixtures::When);
    ASSERT_EQ(when.kind(), book::CellKind::Number);
    EXPECT_TRUE(book::isDateOrTime(book.numberStyle(when)));
    EXPECT_EQ(sheet.cell(4, fixtures::Paid).kind(), book::CellKind::Boolean);

    // The new row can be edited at once: its key is its sheet row.
    query.edit();
    query.fieldByName(u"Amount"_s).setValue(6.5);
    query.post();
    EXPECT_EQ(xls::Workbook::open(path).sheet(0).cell(4, fixtures::Amount).number(), 6.5);
}

TEST_F(SalesQuery, DeletesMoveTheRowsBelowUpAndLaterChangesStillFindTheirRows) {
    openOn(selectAllFrom(u"Sales$"_s));
    query.first(); // Ann, sheet row 1
    query.deleteRecord();
    EXPECT_EQ(namesInFile(), (QStringList{u"Bob"_s, u"Cy, \"the\" third"_s}));
    // Ann's delete moved Cy up from row 3 to row 2. The key the query read for Cy must follow that
    // move, or the post and the delete below would name row 3, now past the last row.
    query.last(); // Cy, read at sheet row 3, now at row 2
    query.edit();
    query.fieldByName(u"Amount"_s).setValue(1.0);
    query.post();
    query.deleteRecord();
    EXPECT_EQ(namesInFile(), QStringList{u"Bob"_s});
    // The heading and Bob are left. The count shows that the deleted rows were taken out and not
    // just emptied.
    EXPECT_EQ(xls::Workbook::open(path).sheet(0).rowCount(), 2);
}

TEST_F(SalesQuery, ARefusedInsertThrowsAndKeepsTheRowBeingInserted) {
    openOn(u"SELECT * FROM [FullRange]"_s);
    // The table counts as modifiable, so the refusal is known only when the row is posted, not
    // when append() is called.
    ASSERT_TRUE(query.canModify());
    const QFileInfo before(path);
    query.append();
    query.fieldByName(u"Item"_s).setValue(u"one more"_s);
    EXPECT_THROW(query.post(), ChangeRefused); // told as the table refused it, without the SQL
    // Staying in Insert keeps the typed values, so the user can change them and post again or
    // cancel.
    EXPECT_EQ(query.state(), dataset::DatasetState::Insert);
    EXPECT_EQ(query.recordCount(), 2);
}

TEST_F(SalesQuery, RefreshReadsTheRowsAgain) {
    openOn(u"SELECT Name, Amount FROM [Sales$]"_s);
    // This goes through the connection and past the query, whose records stay as they were read:
    // Ann's 10.5 is still shown until refresh() fetches the 1.
    connection.execute(u"UPDATE [Sales$] SET Amount = 1 WHERE Name = 'Ann'"_s);
    EXPECT_DOUBLE_EQ(query.fieldByName(u"Amount"_s).asDouble(), 10.5);
    query.refresh();
    EXPECT_DOUBLE_EQ(query.fieldByName(u"Amount"_s).asDouble(), 1.0);
}

// Another program changed the file: a refresh reads it again; a file no longer a workbook closes the query
// and the connection with the reader's error, naming the file.
TEST_F(SalesQuery, RefreshReadsAFileChangedElsewhereAgainOrClosesOnOneNoLongerReadable) {
    openOn(u"SELECT Name, Amount FROM [Sales$]"_s);
    // A second connection to the same path plays the other program: its update reaches the first
    // connection only through the file.
    WorkbookConnection other;
    fixtures::openConnection(other, path);
    other.execute(u"UPDATE [Sales$] SET Amount = 2 WHERE Name = 'Ann'"_s);
    query.refresh();
    EXPECT_DOUBLE_EQ(query.fieldByName(u"Amount"_s).asDouble(), 2.0);

    {
        // The inner block destroys the file object, which flushes and closes it, before refresh()
        // reads the path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("no longer a workbook\n");
    }
    // Caught by hand and not with EXPECT_THROW, because the path inside the error is checked too.
    try {
        query.refresh();
        ADD_FAILURE() << "refreshed from a file that is no workbook";
    } catch (const book::Error& e) {
        EXPECT_EQ(e.path(), path);
    }
    EXPECT_FALSE(query.isOpen());
    EXPECT_FALSE(connection.isConnected());
}

TEST_F(SalesQuery, ClosesWhenTheConnectionCloses) {
    openOn(selectAllFrom(u"Regions$"_s));
    ASSERT_TRUE(query.isOpen());
    // The query is not told directly; closing its connection has to close it, since its records
    // belong to that connection.
    connection.close();
    EXPECT_FALSE(query.isOpen());
}

TEST_F(SalesQuery, AFailingQueryStaysClosedAndSaysWhy) {
    // setSql() takes the text as it is; the syntax error comes from open(). FAIL() leaves the test
    // at once, so the last check runs only after an SqlError was caught.
    query.setSql(u"SQL String"_s);
    try {
        query.open();
        FAIL() << "opened";
    } catch (const SqlError& e) {
        EXPECT_TRUE(e.message().contains(u"syntax error"_s)) << e.what();
    }
    EXPECT_FALSE(query.isOpen());
}

TEST(ReadOnlyQuery, EncryptedAndOldWorkbooksCannotBeModified) {
    if (testsupport::corpusDir().isEmpty())
        GTEST_SKIP() << "no corpus";
    WorkbookConnection connection;
    fixtures::openConnection(connection, fixtures::corpusFile("poi__testEXCEL_95.xls"));
    WorkbookQuery query(connection);
    // Any table will do, so the first listed is taken; what is tested depends on the workbook, not
    // on the sheet.
    query.setSql(selectAllFrom(connection.tableNames().value(0)));
    query.open();
    EXPECT_FALSE(query.canModify());
}

TEST(RowidColumns, ChangesFindTheirSheetRowWhenAColumnIsNamedRowid) {
    // SQLite would read "rowid" as the column: edits must go through a name no column takes.
    testsupport::ScratchDir scratch;
    const QString path = scratch.file(u"ids.xls"_s);
    xls::WorkbookBuilder builder;
    const int sheet = builder.addSheet(u"Ids"_s);
    builder.setText(sheet, 0, 0, u"RowID"_s);
    builder.setText(sheet, 0, 1, u"Name"_s);
    // Rows 1 and 3 carry each other's number (4 - 1 = 3, 4 - 3 = 1). If the RowID column were
    // taken for the key, the edit of record 1 would land in row 3 and the delete of record 3 would
    // hit row 1.
    for (int r = 1; r <= 3; ++r) {
        builder.setNumber(sheet, r, 0, 4 - r); // 3, 2, 1: never equal to the sheet row
        builder.setText(sheet, r, 1, u"n%1"_s.arg(r));
    }
    builder.save(path);

    WorkbookConnection connection;
    fixtures::openConnection(connection, path);
    WorkbookQuery query(connection);
    query.setSql(u"SELECT * FROM [Ids$]"_s);
    query.open();
    ASSERT_TRUE(query.canModify());
    query.setRecNo(1);
    query.edit();
    query.fieldByName(u"Name"_s).setValue(u"edited"_s);
    query.post();
    query.setRecNo(3);
    query.deleteRecord();

    const xls::Workbook book = xls::Workbook::open(path);
    // Each change landed in its own row: row 1 has the new name, row 2 is untouched and row 3 is
    // gone, so its cell reads as Empty.
    EXPECT_EQ(book.sheet(0).cell(1, 1).text(), u"edited"_s);
    EXPECT_EQ(book.sheet(0).cell(2, 1).text(), u"n2"_s);
    EXPECT_EQ(book.sheet(0).cell(3, 1).kind(), book::CellKind::Empty);
}
