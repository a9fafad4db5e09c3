/*
 * Runs SQL through WorkbookConnection against small .xls workbooks built on the spot, and checks
 * the rows, ADO types, row keys and error texts that come back. The SalesSql tests share a fixture
 * that writes a fresh sales workbook and opens it before each test, so a change made by one test
 * is not seen by the next. Tests of changes also look past the connection, by reading the saved
 * file again or comparing its bytes. Refusals are checked twice: by the text of the SqlError, and
 * by the exception nested in it, which carries the type of the cause. The last test compares two
 * ways of reading a whole table over a corpus of workbooks and is skipped where that corpus is
 * absent.
 */
#include "Fixtures.h"
#include "book/WriteErrors.h"
#include "provider/AdoType.h"
#include "provider/ProviderError.h"
#include "provider/SqlText.h"
#include "testsupport/TestPaths.h"
#include "xls/Workbook.h"
#include "xls/writer/WorkbookBuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace provider;
using namespace Qt::StringLiterals;

namespace {

class SalesSql : public testing::Test {
protected:
    // The workbook has to be on disk before the connection opens it. GoogleTest builds a new
    // fixture object for each test, so each one gets its own directory, file and connection.
    void SetUp() override {
        path = scratch.file(u"sales.xls"_s);
        fixtures::writeSalesBook(path);
        fixtures::openConnection(connection, path);
    }
    // The index counts the columns of the result, not those of the sheet. An invalid QVariant is
    // how a result holds SQL NULL; it is spelled out here so that it differs from an empty text.
    QStringList column(const QueryResult& result, int index = 0) const {
        QStringList values;
        for (const auto& row : result.rows)
            values << (row[index].isValid() ? row[index].toString() : u"NULL"_s);
        return values;
    }
    // Raw bytes rather than cell values, so that a comparison also notices a save that left the
    // cells looking the same.
    QByteArray fileBytes() const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Declared before the connection: members are destroyed in reverse order, so the connection is
    // gone before the directory that holds its workbook.
    testsupport::ScratchDir scratch;
    QString path;
    WorkbookConnection connection;
};

} // namespace

TEST_F(SalesSql, SelectFiltersSortsAndComparesDates) {
    // When needs brackets because WHEN is an SQL keyword. Bob's date is exactly the bound,
    // midnight of 2006-01-02, so this also shows that a date cell compares as equal to a date
    // written without a time.
    const QueryResult result = connection.execute(
        u"SELECT Name, [When] FROM [Sales$] WHERE Amount > 1 AND [When] >= '2006-01-02' ORDER BY Name"_s);
    EXPECT_EQ(column(result), QStringList{u"Bob"_s});
    // ASSERT rather than EXPECT, since the next lines index the first row and would read out of
    // bounds on an empty result.
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_EQ(result.rows[0][1].toDateTime(), QDateTime(QDate(2006, 1, 2), QTime(0, 0)));
    EXPECT_EQ(result.columns[1].adoType, ado::Date);
}

TEST_F(SalesSql, AggregatesAreTypedFromTheirValues) {
    const QueryResult result =
        connection.execute(u"SELECT COUNT(*) AS n, SUM(Amount) AS total, MAX(Name) AS last FROM [Sales$]"_s);
    ASSERT_EQ(result.rows.size(), 1u);
    // A computed column has no sheet column to take its type from, so the type follows the value:
    // the count 3 is an integer, the sum 30.8 a double and the greatest name a text.
    EXPECT_EQ(result.columns[0].adoType, ado::Integer);
    EXPECT_EQ(result.columns[1].adoType, ado::Double);
    EXPECT_EQ(result.columns[2].adoType, ado::WideString);
    EXPECT_EQ(result.rows[0][0].toLongLong(), 3);
    EXPECT_DOUBLE_EQ(result.rows[0][1].toDouble(), 30.8);
    // A computed column names no source table.
    EXPECT_TRUE(result.columns[0].table.isEmpty());
}

TEST_F(SalesSql, JoinsTwoSheetsAndRepeatedResultNamesAreMadeUnique) {
    const QueryResult result = connection.execute(
        u"SELECT s.Name, r.Name, r.Region FROM [Sales$] s JOIN [Regions$] r ON r.Name = s.Name ORDER BY s.Name"_s);
    // Index 2 is Region. The join yields two rows, fewer than the three of Sales, because an inner
    // join drops a row without a partner.
    EXPECT_EQ(column(result, 2), (QStringList{u"North"_s, u"South"_s}));
    ASSERT_EQ(result.columns.size(), 3u);
    // Both tables supply a column called Name. The first keeps its name and the second gets a
    // suffix, so a lookup by name finds one column only.
    EXPECT_EQ(result.columns[0].name, u"Name"_s);
    EXPECT_EQ(result.columns[1].name, u"Name_1"_s);
    // A joined row comes from two sheet rows, so no single key could stand for it.
    EXPECT_FALSE(result.hasRowKeys());
}

TEST_F(SalesSql, DefinedNameAndSheetOfTheSameNameAreDifferentTables) {
    // The "$" alone tells the two apart: without it the defined name is read, with it the sheet,
    // whose first header is SheetOnly.
    EXPECT_EQ(column(connection.execute(u"SELECT * FROM [Sales2006]"_s)),
              (QStringList{u"Ann"_s, u"Bob"_s, u"Cy, \"the\" third"_s}));
    EXPECT_EQ(connection.execute(u"SELECT * FROM [Sales2006$]"_s).columns[0].name, u"SheetOnly"_s);
}

// SQLite has no way to escape "]" inside a bracketed name, so such a name goes into double quotes,
// where an inner quote is doubled: Say "hi"] becomes "Say ""hi""]".
TEST(SelectAllFrom, BracketsUnlessTheNameHoldsAClosingBracket) {
    struct Case {
        const char16_t* name;
        const char16_t* sql;
    };
    const Case cases[] = {
        {u"Sheet1$", u"SELECT * FROM [Sheet1$]"},
        {u"Sales 2006", u"SELECT * FROM [Sales 2006]"},
        {u"Odd]Name$", u"SELECT * FROM \"Odd]Name$\""},
        {u"Say \"hi\"]", u"SELECT * FROM \"Say \"\"hi\"\"]\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(selectAllFrom(QString::fromUtf16(c.name)), QString::fromUtf16(c.sql));
}

// The table does not exist on purpose: SQLite's complaint repeats the name as it parsed it, which
// shows that the bracket neither ended the name early nor was lost.
TEST_F(SalesSql, AQuotedNameWithABracketReachesSqliteWhole) {
    const QString sql = selectAllFrom(u"Odd]Name$"_s);
    try {
        connection.execute(sql);
        FAIL() << "no such table expected";
    } catch (const SqlError& e) {
        EXPECT_EQ(e.sqliteMessage(), u"no such table: Odd]Name$"_s);
        EXPECT_EQ(e.sql(), sql);
    }
}

// Each message must hold both the reason and the statement that failed, so that an error can be
// understood without knowing what was run.
TEST_F(SalesSql, ErrorsCarrySqlitesMessageAndTheSql) {
    struct Case {
        const char16_t* sql;
        const char16_t* message;
    };
    const Case cases[] = {
        {u"SQL String", u"syntax error"},
        {u"SELECT Nope FROM [Sales$]", u"no such column: Nope"},
        {u"SELECT * FROM [Missing$]", u"no such table: Missing$"},
        {u"SELECT 1; SELECT 2", u"Only one statement can run at a time"},
    };
    for (const Case& c : cases) {
        const QString sql = QString::fromUtf16(c.sql);
        try {
            connection.execute(sql);
            ADD_FAILURE() << "no error for " << sql.toStdString();
        } catch (const SqlError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf16(c.message))) << e.what();
            EXPECT_TRUE(e.message().contains(sql)) << e.what();
            // rethrow_if_nested does nothing when no cause is attached. A nested exception is kept
            // for refusals by the workbook, so these errors must have none.
            EXPECT_NO_THROW(std::rethrow_if_nested(e)) << "SQLite's own error has no cause of the workbook's";
        }
    }
}

// SQLite names the table it lacks; the message adds the tables the workbook has (a long list cut short),
// and the one meant when the name differs from it only by brackets or a "$".
TEST_F(SalesSql, AMissingTableIsToldWithTheTablesTheWorkbookHas) {
    // The order matters, as whole messages are compared: sheets come first, with their "$", then
    // the defined names.
    const QString tables = u"“Sales$”, “Regions$”, “Sales2006$”, “Full$”, “Sales2006”, “FullRange”"_s;
    const struct {
        const char16_t* sql;
        QString message;
    } cases[] = {
        {u"SELECT * FROM [Missing$]",
         u"no such table: Missing$ (the workbook “sales.xls” has tables %1) (in the SQL “SELECT * FROM "
         u"[Missing$]”)"_s.arg(tables)},
        {u"SELECT Name FROM \"[Regions$]\"",
         u"no such table: [Regions$] (the workbook “sales.xls” has tables %1; did you mean “Regions$”?) (in the "
         u"SQL “SELECT Name FROM \"[Regions$]\"”)"_s.arg(tables)},
        {u"SELECT Item FROM [FullRange$] WHERE 1",
         u"no such table: FullRange$ (the workbook “sales.xls” has tables %1; did you mean “FullRange”?) (in the "
         u"SQL “SELECT Item FROM [FullRange$] WHERE 1”)"_s.arg(tables)},
    };
    for (const auto& c : cases) {
        const QString sql = QString::fromUtf16(c.sql);
        SCOPED_TRACE(sql.toStdString());
        try {
            connection.execute(sql);
            ADD_FAILURE() << "ran";
        } catch (const SqlError& e) {
            // The full text is compared, so the hint must appear for [Regions$] and FullRange$ and
            // stay away for Missing$, which resembles no table.
            EXPECT_EQ(e.message(), c.message);
            EXPECT_TRUE(e.sqliteMessage().startsWith(u"no such table: "_s)) << "SQLite's own words kept apart";
        }
    }
}

TEST(MissingTable, AWorkbookOfManySheetsListsTheFirstTwenty) {
    testsupport::ScratchDir scratch;
    const QString path = scratch.file(u"many.xls"_s);
    xls::WorkbookBuilder builder;
    QStringList listed;
    // 25 sheets against a list of 20 gives "and 5 more". S26$, asked for below, is one past the
    // last sheet and so surely missing.
    for (int i = 1; i <= 25; ++i) {
        builder.setText(builder.addSheet(u"S%1"_s.arg(i)), 0, 0, u"Item"_s);
        if (i <= 20)
            listed << u"“S%1$”"_s.arg(i);
    }
    builder.save(path);
    WorkbookConnection connection;
    fixtures::openConnection(connection, path);
    try {
        connection.execute(u"SELECT * FROM [S26$]"_s);
        ADD_FAILURE() << "ran";
    } catch (const SqlError& e) {
        EXPECT_EQ(e.message(), u"no such table: S26$ (the workbook “many.xls” has tables %1 and 5 more) (in the SQL "
                               u"“SELECT * FROM [S26$]”)"_s.arg(listed.join(u", ")));
    }
}

// A key lets a caller trace a result row back to its sheet row. Grouping, DISTINCT, UNION, a join
// or a WITH table breaks that link, as does a result made only of computed columns; a filter,
// sort, limit or alias does not.
TEST_F(SalesSql, RowKeysOnlyWhenEachRowIsOneRowOfOneTable) {
    struct Case {
        const char16_t* sql;
        bool keyed;
    };
    const Case cases[] = {
        {u"SELECT * FROM [Sales$]", true},
        {u"SELECT Name, Amount FROM [Sales$] WHERE Amount > 1 ORDER BY 1", true},
        {u"SELECT s.Name FROM [Sales$] AS s", true},
        {u"select name from [sales$] limit 2", true},
        {u"SELECT Name FROM [Sales$] GROUP BY Name", false},
        {u"SELECT DISTINCT Name FROM [Sales$]", false},
        {u"SELECT COUNT(*) FROM [Sales$]", false},
        {u"SELECT Amount * 2 FROM [Sales$]", false},
        {u"SELECT s.Name, r.Region FROM [Sales$] s JOIN [Regions$] r ON r.Name = s.Name", false},
        {u"SELECT Name FROM [Sales$] UNION SELECT Name FROM [Regions$]", false},
        {u"WITH t AS (SELECT Name FROM [Sales$]) SELECT Name FROM t", false},
    };
    for (const Case& c : cases) {
        // The last argument is the same for every case, so only the form of the statement decides
        // whether there are keys.
        const QueryResult result = connection.execute(QString::fromUtf16(c.sql), {}, true);
        EXPECT_EQ(result.hasRowKeys(), c.keyed) << QString::fromUtf16(c.sql).toStdString();
        if (c.keyed) {
            // The statement may say [sales$] or use an alias; the result still gives the sheet's
            // own spelling.
            EXPECT_EQ(result.sourceTable, u"Sales$"_s);
            EXPECT_EQ(result.rowKeys.size(), result.rows.size());
        }
    }
    // Keys follow the rows through ORDER BY.
    const QueryResult sorted =
        connection.execute(u"SELECT Name FROM [Sales$] ORDER BY Amount DESC"_s, {}, true);
    // Keys are zero-based sheet rows, with the header in row 0: Ann is 1, Bob 2 and Cy 3. Sorted
    // by falling Amount the rows come as Bob, Ann, Cy, hence 2, 1, 3.
    EXPECT_EQ(sorted.rowKeys, (std::vector<qint64>{2, 1, 3}));
    EXPECT_EQ(sorted.columns.size(), 1u);
}

TEST_F(SalesSql, UpdateInsertAndDeleteChangeTheFile) {
    // Mixes a bound parameter with a literal: 99.5 fills the "?", while the text 'FALSE' has to
    // end up as a Boolean cell.
    EXPECT_EQ(
        connection.execute(u"UPDATE [Sales$] SET Amount = ?, Paid = 'FALSE' WHERE Name = 'Ann'"_s, {99.5})
            .changes,
        1);
    const QueryResult inserted =
        connection.execute(u"INSERT INTO [Sales$] (Name, Amount, [When]) VALUES ('Dee', 7, '2007-03-04')"_s);
    EXPECT_EQ(inserted.changes, 1);
    // The header is row 0 and the three sales rows are 1 to 3, so the new row lands in 4.
    EXPECT_EQ(inserted.lastInsertRow, 4);
    EXPECT_EQ(connection.execute(u"DELETE FROM [Sales$] WHERE Name = 'Bob'"_s).changes, 1);

    // Opened apart from the connection, so the checks below see what was saved and not what the
    // connection remembers.
    const xls::Workbook book = xls::Workbook::open(path);
    const book::Sheet& sheet = book.sheet(0);
    // Five rows after the insert, less Bob's. Deleting row 2 closes the gap: Cy moves from 3 to 2
    // and Dee from 4 to 3.
    EXPECT_EQ(sheet.rowCount(), 4);
    EXPECT_EQ(sheet.cell(1, fixtures::Amount).number(), 99.5);
    EXPECT_EQ(sheet.cell(1, fixtures::Paid).kind(), book::CellKind::Boolean);
    EXPECT_FALSE(sheet.cell(1, fixtures::Paid).boolean());
    EXPECT_EQ(sheet.cell(2, fixtures::Name).text(), u"Cy, \"the\" third"_s); // moved up
    EXPECT_EQ(sheet.cell(3, fixtures::Name).text(), u"Dee"_s);
    EXPECT_EQ(sheet.cell(3, fixtures::Amount).kind(), book::CellKind::Number);
    const book::Cell when = sheet.cell(3, fixtures::When);
    // A date is stored as a serial number, and only the cell's number style marks it as a date.
    // Both are checked, since a bare number would no longer read back as a date.
    ASSERT_EQ(when.kind(), book::CellKind::Number);
    EXPECT_TRUE(book::isDateOrTime(book.numberStyle(when)));
    EXPECT_EQ(book::serialToDateTime(when.number(), false).date(), QDate(2007, 3, 4));

    // The connection reads the saved file again.
    EXPECT_EQ(column(connection.execute(u"SELECT Name FROM [Sales$]"_s)),
              (QStringList{u"Ann"_s, u"Cy, \"the\" third"_s, u"Dee"_s}));
}

// The cases cover a text in a number column, a text that is no date, a full range, a row that
// would be empty, and a delete that would shift cells outside its range.
TEST_F(SalesSql, ARefusedValueChangesNothing) {
    const QByteArray before = fileBytes();
    struct Case {
        const char16_t* sql;
        const char16_t* message;
    };
    const Case cases[] = {
        {u"UPDATE [Sales$] SET Amount = 'abc'",
         u"\u201Cabc\u201D is not a number: column Amount of table Sales$, row"},
        {u"UPDATE [Sales$] SET [When] = 'soon' WHERE Name = 'Bob'", u"is not a date"},
        {u"INSERT INTO [FullRange] (Item) VALUES ('more')", u"no empty row left"},
        {u"INSERT INTO [Sales$] (Name) VALUES (NULL)", u"is empty"},
        {u"DELETE FROM [Sales2006] WHERE Name = 'Ann'", u"lies outside the range"},
    };
    for (const Case& c : cases) {
        try {
            connection.execute(QString::fromUtf16(c.sql));
            ADD_FAILURE() << "accepted: " << QString::fromUtf16(c.sql).toStdString();
        } catch (const SqlError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf16(c.message))) << e.what();
            EXPECT_THROW(std::rethrow_if_nested(e), ChangeRefused) << "the table's refusal, its type kept";
        }
    }
    // Compared once after the whole series: one refused statement that still wrote to the file
    // would show here. The count then shows that the connection remains usable.
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(connection.execute(u"SELECT COUNT(*) FROM [Sales$]"_s).rows[0][0].toInt(), 3);
}

// Rows of a defined name's range go only when no cell outside the range would move up with them; a cell
// beside the range above the deleted rows stays where it is. Many rows go in one statement.
TEST(RangeDeletes, RowsGoOnlyWhenNothingOutsideTheRangeMovesWithThem) {
    // Item r stands in sheet row r + 1. "Item >= 3" deletes rows 4 to 7, so C2 stays put and two
    // rows are left. "Item >= 2" deletes rows 3 to 7 and D4 lies beside them, so nothing goes and
    // all six remain.
    const struct {
        const char* where;
        int outsideRow, outsideCol; // a cell outside the range (-1: none)
        const char* refusal;        // nullptr when the delete goes through
        int rowsLeft;
    } cases[] = {
        {"1 = 1", -1, -1, nullptr, 0},
        {"Item >= 3", 1, 2, nullptr, 2}, // C2 is above the deleted rows
        {"Item = 1", 1, 2, "cell C2 of sheet S lies outside the range", 6},
        {"Item = 6", 9, 0, "cell A10 of sheet S lies outside the range", 6},
        {"Item >= 2", 3, 3, "cell D4 of sheet S", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        testsupport::ScratchDir scratch;
        const QString path = scratch.file(u"range.xls"_s);
        xls::WorkbookBuilder builder;
        const int sheet = builder.addSheet(u"S"_s);
        builder.setText(sheet, 0, 0, u"Item"_s);
        builder.setText(sheet, 0, 1, u"Note"_s);
        for (int r = 1; r <= 6; ++r) {
            builder.setNumber(sheet, r, 0, r);
            builder.setText(sheet, r, 1, u"n%1"_s.arg(r));
        }
        if (c.outsideRow >= 0)
            builder.setText(sheet, c.outsideRow, c.outsideCol, u"keep"_s);
        builder.addName(u"Items"_s, book::Area{sheet, 0, 0, 7, 1}); // A1:B8, two empty rows at the end
        builder.save(path);

        WorkbookConnection connection;
        fixtures::openConnection(connection, path);
        try {
            connection.execute(u"DELETE FROM [Items] WHERE "_s + QString::fromUtf8(c.where));
            // Reached only when the delete went through, which is wrong for a case with a refusal
            // text. The handler checks the reverse, so either outcome is tested.
            EXPECT_FALSE(c.refusal) << "deleted";
        } catch (const SqlError& e) {
            EXPECT_TRUE(c.refusal && e.message().contains(QString::fromUtf8(c.refusal))) << e.what();
            EXPECT_THROW(std::rethrow_if_nested(e), ChangeRefused);
        }
        // Opened again so that the count comes from the file. After a refusal it must still be 6,
        // as a statement deletes all its rows or none.
        fixtures::openConnection(connection, path);
        EXPECT_EQ(connection.execute(u"SELECT COUNT(*) FROM [Items]"_s).rows[0][0].toInt(), c.rowsLeft);
    }
}

TEST(ReadOnlyWorkbooks, Biff5RefusesChanges) {
    if (testsupport::corpusDir().isEmpty())
        GTEST_SKIP() << "no corpus";
    testsupport::ScratchDir scratch;
    const QString copy = scratch.file(u"old.xls"_s);
    // Works on a copy, so the corpus file stays as it is even if the delete were to go through.
    ASSERT_TRUE(QFile::copy(fixtures::corpusFile("poi__testEXCEL_95.xls"), copy));
    WorkbookConnection connection;
    fixtures::openConnection(connection, copy, false);
    // The reason is known as soon as the workbook is open, before a change is tried.
    EXPECT_FALSE(connection.readOnlyReason().isEmpty());
    const QString table = connection.tableNames().value(0);
    try {
        connection.execute(u"DELETE FROM "_s + quoteIdentifier(table));
        FAIL() << "a BIFF5 workbook was changed";
    } catch (const SqlError& e) {
        EXPECT_TRUE(e.message().contains(u"Excel 5.0/95"_s)) << e.what();
        // The cause here is ReadOnlyWorkbook and not ChangeRefused: the file format rules out the
        // change, whatever rows or values it concerns.
        EXPECT_THROW(std::rethrow_if_nested(e), book::ReadOnlyWorkbook);
    }
}

// "SELECT * FROM [t]" is read straight from the cells; the same rows must come back as through SQLite,
// which a WHERE clause forces, on every table of every corpus workbook that opens.
TEST(WholeTableRead, MatchesTheSqlPathOnTheCorpus) {
    const QString corpus = testsupport::corpusDir();
    if (corpus.isEmpty())
        GTEST_SKIP() << "the shared workbook corpus is not beside the tree";
    int tablesCompared = 0;
    for (const QString& file : QDir(corpus).entryList({u"*.xls"_s}, QDir::Files)) {
        if (QFileInfo(QDir(corpus).filePath(file)).size() > 400 * 1024)
            continue; // the few large files add time, not cases
        // Both header settings, because they change the column names, the first data row and the
        // types drawn from the cells.
        for (const bool header : {true, false}) {
            WorkbookConnection connection;
            connection.setLoginPrompt(false);
            connection.setConnectionString(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source="_s +
                                           QDir(corpus).filePath(file) +
                                           (header ? u";Extended Properties=\"Excel 8.0;HDR=Yes;\""_s
                                                   : u";Extended Properties=\"Excel 8.0;HDR=No;\""_s));
            try {
                connection.open();
            } catch (const std::exception&) {
                continue; // files meant to fail, and encrypted ones without their password
            }
            for (const QString& table : connection.tableNames()) {
                SCOPED_TRACE((file + u' ' + table).toStdString());
                QueryResult fast, viaSql;
                try {
                    fast = connection.execute(selectAllFrom(table), {}, true);
                } catch (const std::exception&) {
                    // A table that one path cannot read must fail on the other too. "WHERE 1"
                    // holds for every row, so it changes the path taken and not the rows expected.
                    EXPECT_THROW(connection.execute(selectAllFrom(table) + u" WHERE 1"_s, {}, true),
                                 std::exception);
                    continue;
                }
                if (fast.rows.size() > 3000)
                    continue; // long sheets add time through SQLite, not cases
                viaSql = connection.execute(selectAllFrom(table) + u" WHERE 1"_s, {}, true);
                // The sizes are asserted first because the loops index both results by the size of
                // one.
                ASSERT_EQ(fast.columns.size(), viaSql.columns.size());
                for (size_t c = 0; c < fast.columns.size(); ++c) {
                    EXPECT_EQ(fast.columns[c].name, viaSql.columns[c].name);
                    EXPECT_EQ(fast.columns[c].adoType, viaSql.columns[c].adoType);
                }
                ASSERT_EQ(fast.rows.size(), viaSql.rows.size());
                for (size_t r = 0; r < fast.rows.size(); ++r)
                    ASSERT_EQ(fast.rows[r], viaSql.rows[r]) << "row " << r;
                // Keys and source table are compared as well: a shortcut that returned the right
                // rows with wrong keys would send later edits to the wrong sheet rows.
                EXPECT_EQ(fast.rowKeys, viaSql.rowKeys);
                EXPECT_EQ(fast.sourceTable, viaSql.sourceTable);
                ++tablesCompared;
            }
        }
    }
    // Guards against passing without a comparison, for instance when no workbook of the corpus
    // could be opened.
    EXPECT_GT(tablesCompared, 0);
}
