/*
 * Checks how sheets and defined names of a workbook become SQL tables: which names the fields get,
 * which type each column takes, which cells a table name covers and what values a SELECT then
 * returns. One test calls uniqueFieldNames directly. The SalesBook tests write a small book to a
 * scratch directory and open it themselves, because the header setting decides whether row 0 gives
 * names or data. The corpus tests repeat the checks on real workbooks and are skipped when no
 * corpus is there. Table pointers come from an open connection, so openConnection has to run
 * before table() or workbook().
 */
#include "provider/WorkbookTable.h"

#include "Fixtures.h"
#include "dataset/FieldType.h"
#include "provider/AdoType.h"
#include "provider/FieldNames.h"
#include "testsupport/TestPaths.h"
#include "book/Workbook.h"

#include <gtest/gtest.h>

using namespace provider;
using namespace Qt::StringLiterals;

namespace {

// Keeps the column order, so comparing the list checks the positions of the fields as well as
// their names.
QStringList fieldNames(const WorkbookTable& table) {
    QStringList names;
    for (const auto& column : table.columns())
        names << column.name;
    return names;
}

// Compares names exactly, case included. A missing name is recorded with ADD_FAILURE, because the
// fatal gtest macros cannot be used in a function that returns a value; the -1 lets the caller go
// on.
int adoTypeOf(const WorkbookTable& table, const QString& name) {
    for (const auto& column : table.columns())
        if (column.name == name)
            return column.adoType;
    ADD_FAILURE() << "no field " << name.toStdString();
    return -1;
}

// Leaves the connection closed, unlike a fixture that opens it in SetUp, so each test can choose
// whether the first row is a heading.
class SalesBook : public testing::Test {
protected:
    void SetUp() override {
        path = scratch.file(QStringLiteral("sales.xls"));
        fixtures::writeSalesBook(path);
    }
    testsupport::ScratchDir scratch;
    QString path;
    WorkbookConnection connection;
};

bool haveCorpus() {
    return !testsupport::corpusDir().isEmpty();
}

} // namespace

TEST(FieldNames, RepeatsGetTheSmallestFreeSuffixAndOtherNamesStayAsTheyAre) {
    struct Case {
        QStringList wanted, expected;
    };
    // The fifth case, step by step: the second "a" becomes a_1; the real a_2 is kept; the next "a"
    // finds 1 and 2 taken and becomes a_3; "A" counts as the same name and becomes A_4, in its own
    // case; "b" starts again at b_1. In the fourth case "a b" and " a.b " differ in their text, so
    // neither is changed: spaces and punctuation are not evened out.
    const Case cases[] = {
        {{u"Name"_s, u"Name"_s, u"Name"_s}, {u"Name"_s, u"Name_1"_s, u"Name_2"_s}},
        // SQL does not tell case apart, so neither do the names.
        {{u"Name"_s, u"NAME"_s}, {u"Name"_s, u"NAME_1"_s}},
        // A real header is kept; the repeat moves on to the next free suffix.
        {{u"Name"_s, u"Name"_s, u"Name_1"_s}, {u"Name"_s, u"Name_2"_s, u"Name_1"_s}},
        {{u"a b"_s, u" a.b "_s, u"c%&$"_s}, {u"a b"_s, u" a.b "_s, u"c%&$"_s}},
        // Suffixes taken by real headers or by an earlier repeat in another case are passed over.
        {{u"a"_s, u"a"_s, u"a_2"_s, u"a"_s, u"A"_s, u"b"_s, u"b"_s},
         {u"a"_s, u"a_1"_s, u"a_2"_s, u"a_3"_s, u"A_4"_s, u"b"_s, u"b_1"_s}},
        // A repeated name that looks like a suffixed one has suffixes of its own.
        {{u"a_1"_s, u"a"_s, u"a"_s, u"a_1"_s}, {u"a_1"_s, u"a"_s, u"a_2"_s, u"a_1_1"_s}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uniqueFieldNames(c.wanted), c.expected) << c.wanted.join(u'|').toStdString();

    // A sheet of one heading repeated: each repeat takes the next suffix (this was n*n/2 name formats).
    const QStringList many(5000, u"Total"_s);
    const QStringList named = uniqueFieldNames(many);
    ASSERT_EQ(named.size(), many.size());
    EXPECT_EQ(named.first(), u"Total"_s);
    // The name at index i gets suffix i, from Total_1 up to Total_4999. ASSERT stops at the first
    // wrong name and so avoids thousands of repeated failures.
    for (qsizetype i = 1; i < named.size(); ++i)
        ASSERT_EQ(named[i], u"Total_%1"_s.arg(i));
}

TEST_F(SalesBook, HeaderRowNamesTheFieldsBlankAndRepeatedNamesAreMadeUnique) {
    fixtures::openConnection(connection, path, true);
    const WorkbookTable* table = connection.table(QStringLiteral("Sales$"));
    ASSERT_TRUE(table);
    // The eighth heading is blank, so its field is named after its position, F8. The ninth repeats
    // "Name" but gets _2, because the tenth column is really headed "Name_1" and keeps that name
    // although it comes later. All headings must therefore be known before a suffix is given out.
    EXPECT_EQ(fieldNames(*table),
              (QStringList{u"Name"_s, u"Amount"_s, u"When"_s, u"Paid"_s, u"Price"_s, u"Mixed"_s, u"Long"_s,
                           u"F8"_s, u"Name_2"_s, u"Name_1"_s, u"a.b C"_s}));
    EXPECT_EQ(table->firstDataRow(), 1);
    // endRow is one past the last row: with 1 and 4 the data is in sheet rows 1, 2 and 3.
    EXPECT_EQ(table->endRow(), 4);
}

TEST_F(SalesBook, WithoutHeaderTheFieldsArePositionalAndTheFirstRowIsData) {
    fixtures::openConnection(connection, path, false);
    const WorkbookTable* table = connection.table(QStringLiteral("Sales$"));
    ASSERT_TRUE(table);
    // With the header setting off, the names are F and the position counted from 1, whatever text
    // is in the first row.
    EXPECT_EQ(fieldNames(*table).mid(0, 3), (QStringList{u"F1"_s, u"F2"_s, u"F3"_s}));
    EXPECT_EQ(table->columns().size(), 11u);
    // "Amount" above the numbers makes a mixed column.
    EXPECT_EQ(adoTypeOf(*table, u"F2"_s), ado::WideString);
    const QueryResult result = connection.execute(QStringLiteral("SELECT F2 FROM [Sales$]"));
    // The heading row now counts as data, which makes four rows. Result row i is sheet row i here,
    // so rows[2] is the second number; it comes as "20", without a decimal part, since the column
    // is text.
    ASSERT_EQ(result.rows.size(), 4u);
    EXPECT_EQ(result.rows[0][0].toString(), u"Amount"_s);
    EXPECT_EQ(result.rows[2][0].toString(), u"20"_s);
}

TEST_F(SalesBook, ColumnTypesComeFromEveryRow) {
    fixtures::openConnection(connection, path, true);
    const WorkbookTable* table = connection.table(QStringLiteral("Sales$"));
    ASSERT_TRUE(table);
    // Pairs the ADO type the table reports with the dataset field type made from it, so both steps
    // from cells to field are checked.
    struct Case {
        const char16_t* field;
        int adoType;
        dataset::FieldType fieldType;
    };
    using enum dataset::FieldType;
    // "Mixed" has a number in its first data row, a text in the second and a date in the third. A
    // type taken from the first row alone would be Double and could not hold the other two.
    const Case cases[] = {
        {u"Name", ado::WideString, ftWideString}, {u"Amount", ado::Double, ftFloat},
        {u"When", ado::Date, ftDateTime},         {u"Paid", ado::Boolean, ftBoolean},
        {u"Price", ado::Currency, ftBCD},         {u"Mixed", ado::WideString, ftWideString},
        {u"Long", ado::LongWideString, ftMemo},   {u"F8", ado::Double, ftFloat},
    };
    for (const Case& c : cases) {
        const QString field = QString::fromUtf16(c.field);
        EXPECT_EQ(adoTypeOf(*table, field), c.adoType) << field.toStdString();
        // Feeds in the type found in the table and not the expected one, so this tests the type a
        // query's field would really get.
        EXPECT_EQ(dataset::fieldTypeFromProvider(adoTypeOf(*table, field), 0, 0, false), c.fieldType)
            << field.toStdString();
    }
}

TEST_F(SalesBook, MixedColumnBecomesTextWithoutLossAndLongTextIsNotCut) {
    fixtures::openConnection(connection, path, true);
    const QueryResult result = connection.execute(QStringLiteral("SELECT Mixed, Long FROM [Sales$]"));
    ASSERT_EQ(result.rows.size(), 3u);
    // Compared as a QVariant holding a string, so a value left as the number 0.1 would fail even
    // though it prints the same.
    EXPECT_EQ(result.rows[0][0], QVariant(u"0.1"_s));
    EXPECT_EQ(result.rows[1][0], QVariant(u"abc"_s));
    // A date in a text column is written in ISO form, with a T before the time, not in the cell's
    // own display format.
    EXPECT_EQ(result.rows[2][0], QVariant(u"2006-01-02T12:30:00"_s));
    EXPECT_EQ(result.columns[1].adoType, ado::LongWideString);
    EXPECT_EQ(result.rows[1][1].toString(), fixtures::longText());
    // The length is checked as well as the text, so the test still proves that long text comes
    // through if the fixture's text is ever shortened.
    EXPECT_EQ(result.rows[1][1].toString().size(), 300);
    // An empty cell is NULL, never an empty text.
    EXPECT_FALSE(result.rows[2][1].isValid());
}

TEST_F(SalesBook, NamesResolveToDefinedNamesBeforeSheetsAndWithoutRegardToCase) {
    fixtures::openConnection(connection, path, true);
    const book::Workbook& book = *connection.workbook();
    struct Case {
        const char16_t* name;
        int sheet; // -1: no table
        bool definedName;
    };
    // "salesS2006" has one S too many, so it differs by more than case and must not be found;
    // "regions$" differs from the sheet's name only in case and is.
    const Case cases[] = {
        {u"Sales2006", 0, true},   // the defined name wins over the sheet of that name
        {u"Sales2006$", 2, false}, // "$" always means the sheet
        {u"Regions", 1, false},    // a bare sheet name
        {u"regions$", 1, false},   {u"salesS2006", -1, false}, {u"Nope", -1, false},
    };
    for (const Case& c : cases) {
        const auto found = WorkbookTable::find(book, QString::fromUtf16(c.name));
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        // Leaves the pass here, because the checks below look into the result and there is none
        // for an unknown name.
        if (c.sheet < 0) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_EQ(found->sheetIndex, c.sheet);
        // Only a defined name carries an area of its own; a table found by its sheet name has none
        // and stands for the sheet.
        EXPECT_EQ(found->area.has_value(), c.definedName);
    }
    const WorkbookTable* range = connection.table(QStringLiteral("Sales2006"));
    ASSERT_TRUE(range);
    EXPECT_EQ(fieldNames(*range), (QStringList{u"Name"_s, u"Amount"_s}));
    // The name covers part of the first sheet: two of its columns, and three data rows under a
    // heading. The difference is the row count because endRow is exclusive.
    EXPECT_EQ(range->endRow() - range->firstDataRow(), 3);
}

TEST(CorpusTables, TypesOfARealWorkbookAreGuessedFromAllRows) {
    if (!haveCorpus())
        GTEST_SKIP() << "no corpus";
    WorkbookConnection connection;
    fixtures::openConnection(connection, fixtures::corpusFile("readxl__types.xls"));
    const WorkbookTable* guess = connection.table(QStringLiteral("guess_me$"));
    ASSERT_TRUE(guess);
    EXPECT_EQ(fieldNames(*guess),
              (QStringList{u"blank"_s, u"boolean"_s, u"date"_s, u"numeric"_s, u"text"_s}));
    // In the order of the names checked just above, so index i is the same column in both lists.
    const int expected[] = {ado::WideString, ado::Boolean, ado::Date, ado::Double, ado::WideString};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(guess->columns()[i].adoType, expected[i]) << i;

    // Booleans, numbers, dates and texts in one column: text, each value in its own form.
    const QueryResult logical = connection.execute(QStringLiteral("SELECT logical FROM [logical_coercion$]"));
    ASSERT_EQ(logical.columns[0].adoType, ado::WideString);
    QStringList texts;
    // A NULL comes as an invalid QVariant; it is given a visible word here so that one list can be
    // searched for texts and missing values alike.
    for (const auto& row : logical.rows)
        texts << (row[0].isValid() ? row[0].toString() : u"NULL"_s);
    // The first two rows are compared in order. The values below may be in any row, so they are
    // only looked up.
    EXPECT_EQ(texts.mid(0, 2), (QStringList{u"TRUE"_s, u"FALSE"_s}));
    EXPECT_TRUE(texts.contains(u"cabbage"_s));
    EXPECT_TRUE(texts.contains(u"NULL"_s));
    EXPECT_TRUE(texts.contains(u"2016-01-01"_s));

    // Error cells are NULL.
    const QueryResult smorgasbord = connection.execute(
        QStringLiteral("SELECT [hello world] FROM [smorgasbord$] WHERE text LIKE 'error%'"));
    // Without a matching row the loop below would check nothing and still pass.
    ASSERT_FALSE(smorgasbord.rows.empty());
    for (const auto& row : smorgasbord.rows)
        EXPECT_FALSE(row[0].isValid());
}

TEST(CorpusTables, HeaderNamesNeedingRepairKeepTheirTextAndGetUniqueSuffixes) {
    if (!haveCorpus())
        GTEST_SKIP() << "no corpus";
    WorkbookConnection connection;
    fixtures::openConnection(connection, fixtures::corpusFile("readxl__names-need-repair-xls.xls"));
    // The second "a b" gets a suffix, the blank third heading becomes F3 by position, and the
    // punctuation in the last one is left alone.
    EXPECT_EQ(fieldNames(*connection.table(QStringLiteral("Sheet1$"))),
              (QStringList{u"a b"_s, u"a b_1"_s, u"F3"_s, u"c%&$"_s}));

    // The same connection is opened again with another file, then with another header setting; the
    // names must come from the latest opening and not from tables read before.
    fixtures::openConnection(connection, fixtures::corpusFile("readxl__no-yes-col-names.xls"), false);
    EXPECT_EQ(fieldNames(*connection.table(QStringLiteral("no-col-names$"))),
              (QStringList{u"F1"_s, u"F2"_s}));
    fixtures::openConnection(connection, fixtures::corpusFile("readxl__no-yes-col-names.xls"), true);
    EXPECT_EQ(fieldNames(*connection.table(QStringLiteral("yes-col-names$"))),
              (QStringList{u"var1"_s, u"var2"_s}));
}

TEST(CorpusTables, ALongStringIsLongWideTextAndComesWhole) {
    if (!haveCorpus())
        GTEST_SKIP() << "no corpus";
    WorkbookConnection connection;
    // Opened without a header because the long string is in the first row, which would otherwise
    // be taken as a field name and not as data.
    fixtures::openConnection(connection, fixtures::corpusFile("parseexcel__long_string8.xls"), false);
    const QueryResult result = connection.execute(QStringLiteral("SELECT F1 FROM [Sheet1$]"));
    ASSERT_FALSE(result.rows.empty());
    EXPECT_EQ(result.columns[0].adoType, ado::LongWideString);
    // Read straight from the workbook, past the SQL side, to have the full text to compare with.
    // The length check makes sure that the cell really holds a text of more than 255 characters.
    const book::Cell cell = connection.workbook()->sheet(0).cell(0, 0);
    EXPECT_GT(cell.text().size(), 255);
    EXPECT_EQ(result.rows[0][0].toString(), cell.text());
}
