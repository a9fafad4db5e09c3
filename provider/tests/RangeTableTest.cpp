// A range of a sheet named as a table ("Report$A3:C40", "Report$A3:C", "Plain data$B:D") reads, types and
// changes only the cells inside it, in both formats: the .xls built here and its Open XML copy converted by
// LibreOffice.

#include "Fixtures.h"
#include "provider/ProviderError.h"
#include "provider/QueryResult.h"
#include "provider/RangeName.h"
#include "testsupport/TestPaths.h"
#include "testsupport/ToolRun.h"
#include "xls/writer/WorkbookBuilder.h"

#include <QFile>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using provider::QueryResult;
using provider::WorkbookConnection;

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// "name:adoType,..." then one line a row.
QString describe(const QueryResult& result) {
    QStringList lines, heading;
    for (const auto& column : result.columns)
        heading << column.name + u':' + QString::number(column.adoType);
    lines << heading.join(u',');
    for (const auto& row : result.rows) {
        QStringList values;
        for (const QVariant& v : row)
            values << (v.isValid() ? v.toString() : u"NULL"_s);
        lines << values.join(u',');
    }
    return lines.join(u'\n');
}

// "Report": a title in A1, a header in A3:C3, four rows below, and a note in E5 beside them.
// "Plain data": a row label in A, a header in B1:D1 and two rows.
void writeReport(const QString& path) {
    xls::WorkbookBuilder b;
    const int report = b.addSheet(u"Report"_s);
    b.setText(report, 0, 0, u"Weekly sales, all regions"_s);
    b.setText(report, 2, 0, u"Region"_s);
    b.setText(report, 2, 1, u"Amount"_s);
    b.setText(report, 2, 2, u"Week"_s);
    const char16_t* regions[] = {u"North", u"South", u"East", u"West"};
    for (int i = 0; i < 4; ++i) {
        b.setText(report, 3 + i, 0, QString::fromUtf16(regions[i]));
        b.setNumber(report, 3 + i, 1, 10 * (i + 1));
        b.setNumber(report, 3 + i, 2, 1);
    }
    b.setText(report, 4, 4, u"checked"_s);
    const int plain = b.addSheet(u"Plain data"_s);
    b.setText(plain, 0, 1, u"Item"_s);
    b.setText(plain, 0, 2, u"Count"_s);
    b.setText(plain, 0, 3, u"Paid"_s);
    for (int r = 1; r <= 2; ++r) {
        b.setText(plain, r, 0, u"row %1"_s.arg(r));
        b.setText(plain, r, 1, u"item %1"_s.arg(r));
        b.setNumber(plain, r, 2, r * 7);
        b.setBoolean(plain, r, 3, r == 1);
    }
    b.save(path);
}

class RangeTable : public testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() {
        scratch = new testsupport::ScratchDir;
        xlsPath = scratch->file(u"Report.xls"_s);
        writeReport(xlsPath);
        const auto run = testsupport::runTool(
            u"soffice"_s, {u"--headless"_s, u"-env:UserInstallation=file://"_s + scratch->file(u"profile"_s),
                           u"--convert-to"_s, u"xlsx"_s, u"--outdir"_s, scratch->path(), xlsPath});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        xlsxPath = scratch->file(u"Report.xlsx"_s);
        ASSERT_TRUE(QFile::exists(xlsxPath)) << run.out.toStdString();
    }
    static void TearDownTestSuite() {
        delete scratch;
        scratch = nullptr;
    }
    // A copy of the workbook in the format under test, to change.
    QString copy() {
        const QString source = QString::fromLatin1(GetParam()) == u"xls"_s ? xlsPath : xlsxPath;
        const QString path = dir.file(u"Report."_s + QString::fromLatin1(GetParam()));
        EXPECT_TRUE(QFile::copy(source, path));
        return path;
    }

    static inline testsupport::ScratchDir* scratch = nullptr;
    static inline QString xlsPath, xlsxPath;
    testsupport::ScratchDir dir;
};

INSTANTIATE_TEST_SUITE_P(BothFormats, RangeTable, testing::Values("xls", "xlsx"));

// adoType 5 is a double, 11 a Boolean, 202 a wide string.
TEST_P(RangeTable, ReadsTheCellsOfTheRangeAsATable) {
    const struct {
        const char* sql;
        bool header;
        const char* expected;
    } cases[] = {
        {"SELECT * FROM [Report$A3:C5]", true, "Region:202,Amount:5,Week:5\nNorth,10,1\nSouth,20,1"},
        // Open-ended: down to the last used row.
        {"SELECT * FROM [Report$A3:C]", true,
         "Region:202,Amount:5,Week:5\nNorth,10,1\nSouth,20,1\nEast,30,1\nWest,40,1"},
        // Corners in any order and letter case, "$" marks.
        {"SELECT Region FROM [report$c5:$a$3]", true, "Region:202\nNorth\nSouth"},
        {"SELECT Amount FROM [Report$$B$3:$C5]", true, "Amount:5\n10\n20"},
        // Whole columns; a quoted sheet name, in both ways of quoting it.
        {"SELECT * FROM [Plain data$B:D]", true, "Item:202,Count:5,Paid:11\nitem 1,7,true\nitem 2,14,false"},
        {"SELECT Count FROM ['Plain data'$B:D]", true, "Count:5\n7\n14"},
        {"SELECT Count FROM ['Plain data$'B:D]", true, "Count:5\n7\n14"},
        // Without a header row the range's first row is data.
        {"SELECT * FROM [Report$A4:B5]", false, "F1:202,F2:5\nNorth,10\nSouth,20"},
        {"SELECT * FROM [Plain data$C:C]", false, "F1:202\nCount\n7\n14"},
        // Beyond the used cells: an empty column is text, rows end at the last used one.
        {"SELECT * FROM [Report$B3:D60]", true,
         "Amount:5,Week:5,F3:202\n10,1,NULL\n20,1,NULL\n30,1,NULL\n40,1,NULL"},
        // Many ranges of one sheet in one statement.
        {"SELECT COUNT(*) AS N FROM [Report$A3:A4], [Report$A3:A5], [Report$A3:A6], [Report$A3:A7], "
         "[Report$A3:B7]",
         true, "N:3\n96"},
        // A row's key is its sheet row.
        {"SELECT Region FROM [Report$A3:A] WHERE rowid = 5", true, "Region:202\nEast"},
    };
    WorkbookConnection connection;
    const QString path = copy();
    for (const bool header : {true, false}) {
        fixtures::openConnection(connection, path, header);
        for (const auto& c : cases)
            if (c.header == header) {
                SCOPED_TRACE(c.sql);
                EXPECT_EQ(describe(connection.execute(QString::fromLatin1(c.sql))),
                          QString::fromLatin1(c.expected));
            }
    }
    // Ranges are tables when named, never listed.
    EXPECT_EQ(connection.tableNames(), (QStringList{u"Report$"_s, u"Plain data$"_s}));
}

TEST_P(RangeTable, AMalformedRangeIsRefusedByName) {
    const struct {
        const char* sql;
        const char* format; // the only one the case holds for; empty for both
        const char* message;
    } cases[] = {
        {"SELECT * FROM [Report$A3:C0]", "",
         "The table “Report$A3:C0” names no range of sheet “Report”: “A3:C0” is not a range of cells. Name a "
         "range as Report$A6:C40, as Report$A6:C (down to the last used row) or as Report$B:D (whole "
         "columns)."},
        {"SELECT * FROM [Report$A:C9]", "",
         "The table “Report$A:C9” names no range of sheet “Report”: “A:C9” is not a range of cells. Name a "
         "range as Report$A6:C40, as Report$A6:C (down to the last used row) or as Report$B:D (whole "
         "columns)."},
        // Each format's grid: 65,536 rows of columns A to IV, or 1,048,576 rows of A to XFD.
        {"SELECT * FROM [Report$A1:C65537]", "xls",
         "The range of the table “Report$A1:C65537” reaches beyond row 65,536, the last of sheet “Report”."},
        {"SELECT * FROM [Report$A1:IW3]", "xls",
         "The range of the table “Report$A1:IW3” reaches beyond column IV, the last of sheet “Report”."},
        {"SELECT * FROM [Report$A1:C1048577]", "xlsx",
         "The range of the table “Report$A1:C1048577” reaches beyond row 1,048,576, the last of sheet "
         "“Report”."},
        {"SELECT * FROM [Report$A1:XFE3]", "xlsx",
         "The range of the table “Report$A1:XFE3” reaches beyond column XFD, the last of sheet “Report”."},
        {"SELECT * FROM [Nowhere$A1:C3]", "",
         "no such table: Nowhere$A1:C3 (the workbook “{book}” has tables “Report$”, “Plain data$”) (in the SQL "
         "“SELECT * FROM [Nowhere$A1:C3]”)"},
    };
    WorkbookConnection connection;
    fixtures::openConnection(connection, copy());
    for (const auto& c : cases) {
        if (*c.format && std::strcmp(c.format, GetParam()) != 0)
            continue;
        SCOPED_TRACE(c.sql);
        try {
            connection.execute(QString::fromLatin1(c.sql));
            ADD_FAILURE() << "read";
        } catch (const provider::ProviderError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QString::fromUtf8(c.message).replace(u"{book}"_s, u"Report."_s + QLatin1String(GetParam())));
        }
    }
}

// Changes land inside the range; a delete that would move a cell outside it up is refused, and the file
// stays as it was.
TEST_P(RangeTable, ChangesStayInsideTheRange) {
    const QString path = copy();
    {
        WorkbookConnection connection;
        fixtures::openConnection(connection, path);
        connection.execute(u"UPDATE [Report$A3:C] SET Amount = 25 WHERE Region = 'South'"_s);
        connection.execute(u"INSERT INTO [Report$A3:C] (Region, Amount) VALUES ('Central', 50)"_s);
        connection.execute(u"DELETE FROM [Report$A3:C] WHERE Region = 'West'"_s); // nothing beside it moves
        const QByteArray before = fileBytes(path);
        const struct {
            const char* sql;
            const char* message;
        } refused[] = {
            {"DELETE FROM [Report$A3:C] WHERE Region = 'North'",
             "Cannot delete row 4 of the range Report$A3:C: cell E5 of sheet Report lies outside the range "
             "and "
             "would move up with it. (in the SQL “DELETE FROM [Report$A3:C] WHERE Region = 'North'”)"},
            {"INSERT INTO [Report$A3:C5] (Region) VALUES ('X')",
             "The range of Report$A3:C5 in \u201C%1\u201D has no empty row left for a new row: row 6 of sheet Report "
             "lies below it. Name a taller range. (in the SQL “INSERT INTO [Report$A3:C5] (Region) VALUES "
             "('X')”)"},
        };
        for (const auto& c : refused) {
            SCOPED_TRACE(c.sql);
            try {
                connection.execute(QString::fromLatin1(c.sql));
                ADD_FAILURE() << "changed";
            } catch (const provider::SqlError& e) {
                EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(c.message).replace(u"%1"_s, path));
                EXPECT_THROW(std::rethrow_if_nested(e), provider::ChangeRefused) << "the table's refusal, kept";
            }
        }
        EXPECT_EQ(fileBytes(path), before);
    }
    // The sheet as a whole: the title and the header make every column text there.
    WorkbookConnection reread;
    fixtures::openConnection(reread, path, false);
    EXPECT_EQ(describe(reread.execute(u"SELECT * FROM [Report$]"_s)),
              u"F1:202,F2:202,F3:202,F4:202,F5:202\n"
              "Weekly sales, all regions,NULL,NULL,NULL,NULL\n"
              "NULL,NULL,NULL,NULL,NULL\n"
              "Region,Amount,Week,NULL,NULL\n"
              "North,10,1,NULL,NULL\n"
              "South,25,1,NULL,checked\n"
              "East,30,1,NULL,NULL\n"
              "Central,50,NULL,NULL,NULL"_s);
}

} // namespace
