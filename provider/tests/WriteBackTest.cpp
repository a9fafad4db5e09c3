// What a statement writes back into the workbook: exactly the cells it changes, each with the type its value
// has and the format the cell had; a delete through a defined name moves nothing outside the name's range.
// Files are read back by our reader and by python3-xlrd.

#include "Fixtures.h"
#include "book/WriteErrors.h"
#include "provider/ProviderError.h"
#include "testsupport/TestPaths.h"
#include "xls/Workbook.h"
#include "xls/tests/BiffFixture.h"
#include "xls/tests/writer/XlrdView.h"
#include "xls/writer/WorkbookBuilder.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace provider;
using namespace Qt::StringLiterals;

namespace {

// xlrd's cell types
constexpr int kText = 1, kNumber = 2, kDate = 3, kBoolean = 4;

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sheet1: Name, Mixed (a number, a text, a Boolean, a date, a text that spells a number, a number shown as a
// date), Amount (numbers shown as "#,##0.00").
QString mixedBook(const testsupport::ScratchDir& dir) {
    xls::WorkbookBuilder b;
    const int s = b.addSheet(u"Sheet1"_s);
    const uint16_t money = b.addNumberFormat(u"#,##0.00"_s);
    b.setText(s, 0, 0, u"Name"_s);
    b.setText(s, 0, 1, u"Mixed"_s);
    b.setText(s, 0, 2, u"Amount"_s);
    const char* names[] = {"a", "b", "c", "d", "e"};
    for (int r = 1; r <= 5; ++r) {
        b.setText(s, r, 0, QString::fromLatin1(names[r - 1]));
        b.setNumber(s, r, 2, r * 1000.5, money);
    }
    b.setNumber(s, 1, 1, 3.5);
    b.setText(s, 2, 1, u"abc"_s);
    b.setBoolean(s, 3, 1, true);
    b.setDate(s, 4, 1, QDate(2006, 1, 2));
    b.setText(s, 5, 1, u"3.5"_s);
    const QString path = dir.file(u"mixed.xls"_s);
    b.save(path);
    return path;
}

QJsonArray cellsOf(const QString& path) {
    return xls::test::firstSheet(xls::test::xlrdView(path)).value(u"cells"_s).toArray();
}

// The cell at (row, col) as xlrd gives it: [row, col, type, value], or nothing.
QJsonArray xlrdCell(const QString& path, int row, int col) {
    for (const QJsonValue& cell : cellsOf(path))
        if (cell[0].toInt() == row && cell[1].toInt() == col)
            return cell.toArray();
    return {};
}

// A column set to itself leaves every cell as it was: nothing is written, the file is unchanged.
TEST(WriteBack, AValueSetToWhatItWasKeepsItsCell) {
    testsupport::ScratchDir dir;
    const QString path = mixedBook(dir);
    const QByteArray before = fileBytes(path);
    WorkbookConnection connection;
    fixtures::openConnection(connection, path);
    EXPECT_EQ(
        connection.execute(u"UPDATE [Sheet1$] SET Mixed = Mixed, Amount = Amount, Name = Name"_s).changes, 5);
    EXPECT_EQ(fileBytes(path), before);
}

// A text written into the mixed column takes the type it spells, as a typed entry would, where that value
// reads back as the same text; otherwise it stays text. Either way SQL reads back what it wrote.
TEST(WriteBack, ATextWrittenIntoAMixedColumnTakesTheTypeItSpells) {
    const struct {
        const char* name; // the row
        const char16_t* value;
        int type;
        QJsonValue cell; // as xlrd reads it
    } cases[] = {
        {"b", u"42", kNumber, 42.0},
        {"b", u"-0.125", kNumber, -0.125},
        {"b", u"900000", kNumber, 900000.0},
        {"b", u"1e+21", kNumber, 1e21},
        {"b", u"FALSE", kBoolean, 0},
        {"b", u"2007-03-04", kDate, 39145.0},
        {"b", u"2007-03-04T06:00:00", kDate, 39145.25},
        {"b", u"12:30:00", kDate, 0.5208333333333334},
        {"b", u"007", kText, u"007"_s},   // would lose its zeros
        {"b", u"3.50", kText, u"3.50"_s}, // would read back as 3.5
        {"b", u"true", kText, u"true"_s}, // the column shows TRUE
        {"b", u"2007-3-4", kText, u"2007-3-4"_s},
        {"d", u"3.5", kText, u"3.5"_s}, // the cell's date format would show a date
        {"a", u"abc", kText, u"abc"_s},
    };
    for (const auto& c : cases) {
        const QString value = QString::fromUtf16(c.value);
        SCOPED_TRACE(value.toStdString());
        testsupport::ScratchDir dir;
        const QString path = mixedBook(dir);
        WorkbookConnection connection;
        fixtures::openConnection(connection, path);
        EXPECT_EQ(connection
                      .execute(u"UPDATE [Sheet1$] SET Mixed = ? WHERE Name = ?"_s,
                               {value, QString::fromLatin1(c.name)})
                      .changes,
                  1);
        const int row = c.name[0] - 'a' + 1;
        const QJsonArray cell = xlrdCell(path, row, 1);
        EXPECT_EQ(cell.at(2).toInt(), c.type) << QJsonDocument(cell).toJson().toStdString();
        if (c.cell.isDouble())
            EXPECT_NEAR(cell.at(3).toDouble(), c.cell.toDouble(), 1e-9);
        else
            EXPECT_EQ(cell.at(3), c.cell);
        fixtures::openConnection(connection, path);
        const QueryResult back = connection.execute(u"SELECT Mixed FROM [Sheet1$] WHERE Name = ?"_s,
                                                    {QString::fromLatin1(c.name)});
        ASSERT_EQ(back.rows.size(), 1u);
        EXPECT_EQ(back.rows[0][0].toString(), value);
        // The other cells of the column are as they were.
        EXPECT_EQ(xlrdCell(path, 1, 1), (c.name[0] == 'a' ? cell : QJsonArray{1, 1, kNumber, 3.5}));
        EXPECT_EQ(xlrdCell(path, 5, 1), (QJsonArray{5, 1, kText, u"3.5"_s}));
    }
}

TEST(WriteBack, AClearedCellKeepsItsFormat) {
    testsupport::ScratchDir dir;
    const QString path = mixedBook(dir);
    WorkbookConnection connection;
    fixtures::openConnection(connection, path);
    EXPECT_EQ(connection.execute(u"UPDATE [Sheet1$] SET Amount = NULL WHERE Name = 'a'"_s).changes, 1);
    const QJsonObject sheet = xls::test::firstSheet(xls::test::xlrdView(path));
    EXPECT_EQ(sheet.value(u"blanks"_s).toArray(), (QJsonArray{QJsonValue(QJsonArray{1, 2, u"#,##0.00"_s})}));
    const xls::Workbook book = xls::Workbook::open(path);
    EXPECT_TRUE(book.sheet(0).cell(1, 2).isEmpty());
    EXPECT_EQ(book.formatString(book.sheet(0).xfAt(1, 2)), u"#,##0.00"_s);
}

// DELETE FROM T, T = A1:B4, moves every row below: refused when a merged area below or a formatted blank
// beside would move with them; the file stays as it was.
TEST(WriteBack, ADeleteThroughANameMovesNothingOutsideItsRange) {
    const struct {
        const char* what;
        bool blankBeside;
        QByteArray records; // before the sheet's EOF
        const char* mentions;
    } cases[] = {
        {"a merged area below", false,
         xls::test::recordBytes(0x00E5, xls::test::Bytes().u16(1).u16(5).u16(5).u16(0).u16(1).data()),
         "merged area A6:B6"},
        {"a formatted blank beside", true, {}, "formatted blank C3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScratchDir dir;
        const QString path = dir.file(u"range.xls"_s);
        xls::WorkbookBuilder b;
        const int s = b.addSheet(u"Sheet1"_s);
        b.setText(s, 0, 0, u"Item"_s);
        b.setText(s, 0, 1, u"Note"_s);
        for (int r = 1; r <= 3; ++r) {
            b.setNumber(s, r, 0, r);
            b.setText(s, r, 1, u"n%1"_s.arg(r));
        }
        if (c.blankBeside)
            b.setBlank(s, 2, 2, xls::WorkbookBuilder::kCurrencyXf);
        b.addName(u"T"_s, book::Area{s, 0, 0, 3, 1});
        b.save(path);
        if (!c.records.isEmpty()) {
            const QByteArray stream = xls::test::spliceIntoSheet(
                xls::Workbook::open(path).records().bytes(), {xls::test::SheetSpot::BeforeEof}, c.records);
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(xls::test::compoundFile(stream));
        }
        const QByteArray before = fileBytes(path);
        WorkbookConnection connection;
        fixtures::openConnection(connection, path);
        try {
            connection.execute(u"DELETE FROM T"_s);
            ADD_FAILURE() << "deleted";
        } catch (const book::EditRefused& e) { // the writer's refusal, its type kept through SQLite
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.mentions))) << e.what();
            EXPECT_TRUE(e.message().contains(u"\u201CSheet1\u201D"_s)) << e.what();
        }
        EXPECT_EQ(fileBytes(path), before);
    }
}

} // namespace
