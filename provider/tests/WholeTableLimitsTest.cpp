// Tables read whole from crafted sheets: a few cells far apart cost what their values cost, on every path
// that reads a table whole, and a table that would still take too much memory is refused by name; small
// workbooks whose headings and texts repeat one long text cost what they hold.

#include "Fixtures.h"
#include "book/Workbook.h"
#include "provider/AdoType.h"
#include "provider/FieldNames.h"
#include "provider/ProviderError.h"
#include "provider/SqlText.h"
#include "provider/WorkbookPrefetch.h"
#include "provider/WorkbookQuery.h"
#include "provider/WorkbookTable.h"
#include "testsupport/PeakMemory.h"
#include "testsupport/TestPaths.h"
#include "testsupport/ToolRun.h"
#include "xls/tests/BiffFixture.h"
#include "xls/tests/HostileWorkbooks.h"
#include "xls/writer/WorkbookBuilder.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <malloc.h>

using namespace provider;
using namespace Qt::StringLiterals;
using xls::test::Bytes;
using xls::test::minimalWorkbook;
using xls::test::recordBytes;

namespace {

// What every case below holds costs at most about 40 MB: 65,535 rows x a row's header and key, each text
// once, or 101 typed tables of 256 names of 255 characters (each name and its folded form). Each case once
// took from 300 MB to gigabytes.
constexpr qint64 kBoundMb = 100;

QByteArray number(unsigned row, unsigned col, double value) {
    return recordBytes(0x0203, Bytes().u16(row).u16(col).u16(0).f64(value).data());
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

using testsupport::PeakMemory;

struct Path {
    const char* what;
    std::function<void(WorkbookConnection&, WorkbookQuery&, const QString&)> open;
};

// The ways a whole table is read: the query's own path, SQLite's, and a prefetch thread's.
const Path kPaths[] = {
    {"SELECT * read from the cells",
     [](WorkbookConnection&, WorkbookQuery& query, const QString&) {
         query.setSql(u"SELECT * FROM [Sheet1$]"_s);
         query.open();
     }},
    {"SELECT * through SQLite",
     [](WorkbookConnection&, WorkbookQuery& query, const QString&) {
         query.setSql(u"SELECT * FROM [Sheet1$] WHERE 1 = 1"_s);
         query.open();
     }},
    {"SELECT * read ahead",
     [](WorkbookConnection& connection, WorkbookQuery& query, const QString& file) {
         WorkbookPrefetch prefetch({file}, u"Sheet1$"_s, true);
         connection.close();
         connection.setPrefetch(&prefetch);
         connection.open();
         connection.setPrefetch(nullptr);
         query.setSql(selectAllFrom(u"Sheet1$"_s));
         query.open();
     }},
};

} // namespace

// Two numbers at opposite corners of the sheet made SELECT * hold a value for every row and column
// between them (rows x columns QVariants: 137 GB for column 65535, 1 GB for column 255).
TEST(WholeTableLimits, CellsFarApartCostWhatTheirValuesCost) {
    struct Case {
        unsigned lastCol;
        int rows, fields;
    } cases[] = {
        {255, 65535, 256}, // the last cell of the grid: rows of NULLs in between
        {65535, 0, 1},     // past the last column: not a cell at all
    };
    for (const Case& c : cases) {
        testsupport::ScratchDir scratch;
        const QString file = scratch.file(u"corners.xls"_s);
        writeFile(file, minimalWorkbook({}, number(0, 0, 1) + number(65535, c.lastCol, 2)));
        for (const Path& path : kPaths) {
            SCOPED_TRACE(std::string(path.what) + ", last column " + std::to_string(c.lastCol));
            WorkbookConnection connection;
            fixtures::openConnection(connection, file);
            WorkbookQuery query(connection);
            const PeakMemory peak;
            path.open(connection, query, file);
            peak.expectAtMost(kBoundMb); // the rows of NULLs alone took 512 MB
            ASSERT_EQ(query.recordCount(), c.rows);
            ASSERT_EQ(query.fieldCount(), c.fields);
            if (c.rows == 0)
                continue;
            EXPECT_TRUE(query.value(0, 0).isNull());
            EXPECT_EQ(query.value(c.rows - 1, c.fields - 1).toDouble(), 2.0);
            // The rows of NULLs stay what they are when one of them is edited.
            query.first();
            query.edit();
            query.fieldByName(u"F2"_s).setValue(7.0);
            query.cancel();
            EXPECT_TRUE(query.value(1, 1).isNull());
        }
    }
}

// One number a row in the last column: 65,536 rows of 256 columns, 16 million values held for 65,536
// that exist. Refused with the table and the file named, on each path; the workbook's other tables
// still read.
TEST(WholeTableLimits, ASpreadTableBeyondTheBoundIsRefusedByName) {
    testsupport::ScratchDir scratch;
    const QString file = scratch.file(u"spread.xls"_s);
    QByteArray records;
    for (unsigned row = 0; row < 65536; ++row)
        records += number(row, 255, row);
    writeFile(file, minimalWorkbook({}, records));
    for (const Path& path : kPaths) {
        SCOPED_TRACE(path.what);
        WorkbookConnection connection;
        fixtures::openConnection(connection, file);
        WorkbookQuery query(connection);
        QString message;
        try {
            path.open(connection, query, file);
        } catch (const ProviderError& error) {
            message = error.message();
        }
        EXPECT_TRUE(message.contains(u"too large to hold in memory"_s)) << message.toStdString();
        EXPECT_TRUE(message.contains(u"Select only the columns you need"_s)) << message.toStdString();
        if (QString::fromLatin1(path.what).contains(u"SQLite"_s))
            EXPECT_TRUE(message.contains(u"WHERE 1 = 1"_s)) << message.toStdString();
        else
            EXPECT_TRUE(message.contains(u"\u201CSheet1$\u201D of \u201C"_s + file)) << message.toStdString();
        EXPECT_FALSE(query.isOpen());
        // The one column asked for by name (its header is the number 0) is small.
        query.setSql(u"SELECT [0] FROM [Sheet1$] WHERE [0] >= 65530"_s);
        query.open();
        EXPECT_EQ(query.recordCount(), 6);
    }
}

// Small workbooks whose cells show one long text many times cost what they hold, however the text
// repeats: as 256 headings (with 100 names over them, each a table), or as 4,000 values.
TEST(WholeTableLimits, ALongTextShownManyTimesCostsItsLengthOnce) {
    using xls::test::kRepeatedTextLength;
    using xls::test::kRepeatedTextRows;
    const auto selectAll = [](const QString& sql) {
        return [sql](WorkbookConnection&, WorkbookQuery& query) {
            query.setSql(sql);
            query.open();
        };
    };
    struct Case {
        const char* what;
        QByteArray workbook;
        std::function<void(WorkbookConnection&, WorkbookQuery&)> run;
        std::function<void(WorkbookConnection&, WorkbookQuery&)> check;
    };
    // 256 names alike are cut to the longest field name, and each later one cut shorter for its suffix.
    const auto expectHeadingNames = [](const QStringList& names) {
        ASSERT_EQ(names.size(), 256);
        for (const QString& name : names)
            ASSERT_LE(name.size(), kMaxFieldNameLength);
        EXPECT_EQ(names[0], QString(kMaxFieldNameLength, u'H'));
        EXPECT_EQ(names[1], QString(kMaxFieldNameLength - 2, u'H') + u"_1"_s);
        EXPECT_EQ(names[255], QString(kMaxFieldNameLength - 4, u'H') + u"_255"_s);
    };
    const auto expectLongTexts = [](WorkbookConnection&, WorkbookQuery& query) {
        ASSERT_EQ(query.recordCount(), kRepeatedTextRows);
        EXPECT_EQ(query.fieldNames(), QStringList{u"Text"_s});
        EXPECT_EQ(query.value(kRepeatedTextRows - 1, 0).toString(), QString(kRepeatedTextLength, u'x'));
    };
    const Case cases[] = {
        {"each table of long headings with 100 names over them, typed",
         xls::test::longDuplicateHeadingsWorkbook(100),
         [](WorkbookConnection& connection, WorkbookQuery&) {
             for (const QString& name : connection.tableNames())
                 ASSERT_NE(connection.table(name), nullptr) << name.toStdString();
         },
         [&](WorkbookConnection& connection, WorkbookQuery&) {
             const QStringList tables = connection.tableNames();
             ASSERT_EQ(tables.size(), 101);
             for (const QString& name : {tables.first(), tables.last()}) {
                 QStringList names;
                 for (const TableColumn& column : connection.table(name)->columns())
                     names << column.name;
                 expectHeadingNames(names);
                 EXPECT_EQ(connection.table(name)->columns().back().adoType, ado::Double);
             }
         }},
        {"long headings through SQLite", xls::test::longDuplicateHeadingsWorkbook(0),
         selectAll(u"SELECT * FROM [Sheet1$] WHERE 1 = 1"_s),
         [&](WorkbookConnection&, WorkbookQuery& query) {
             expectHeadingNames(query.fieldNames());
             ASSERT_EQ(query.recordCount(), 1);
             EXPECT_EQ(query.value(0, 255).toDouble(), 255.0);
         }},
        {"a long text repeated, read from the cells", xls::test::repeatedLongTextWorkbook(),
         selectAll(u"SELECT * FROM [Sheet1$]"_s), expectLongTexts},
        {"a long text repeated, through SQLite", xls::test::repeatedLongTextWorkbook(),
         selectAll(u"SELECT * FROM [Sheet1$] WHERE 1 = 1"_s), expectLongTexts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.workbook.size(), 100 * 1024);
        testsupport::ScratchDir scratch;
        const QString file = scratch.file(u"long.xls"_s);
        writeFile(file, c.workbook);
        WorkbookConnection connection;
        fixtures::openConnection(connection, file);
        WorkbookQuery query(connection);
        const PeakMemory peak;
        c.run(connection, query);
        // Once 3.3 GB to type the 101 tables of long headings, 328 MB for the long texts through SQLite.
        peak.expectAtMost(kBoundMb);
        c.check(connection, query);
    }
}

namespace {

// An Open XML workbook of one sheet: a header row F01.. and `rows` rows of `cols` numbers, written directly.
void writeNumberSheet(const QString& path, int rows, int cols) {
    const char* script = R"(
import sys, zipfile
out, rows, cols = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def letters(i):
    s = ""
    i += 1
    while i:
        i, r = divmod(i - 1, 26)
        s = chr(65 + r) + s
    return s
names = [letters(i) for i in range(cols)]
main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
pkg = "http://schemas.openxmlformats.org/package/2006/relationships"
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml", '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
               '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
               '<Default Extension="xml" ContentType="application/xml"/></Types>')
    z.writestr("_rels/.rels", '<Relationships xmlns="%s"><Relationship Id="r1" Type="%s/officeDocument" '
               'Target="xl/workbook.xml"/></Relationships>' % (pkg, rel))
    z.writestr("xl/workbook.xml", '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="Sheet1" sheetId="1" '
               'r:id="r1"/></sheets></workbook>' % (main, rel))
    z.writestr("xl/_rels/workbook.xml.rels", '<Relationships xmlns="%s"><Relationship Id="r1" '
               'Type="%s/worksheet" Target="worksheets/sheet1.xml"/></Relationships>' % (pkg, rel))
    with z.open("xl/worksheets/sheet1.xml", "w") as sheet:
        sheet.write(('<worksheet xmlns="%s"><sheetData><row r="1">' % main).encode())
        sheet.write("".join('<c r="%s1" t="inlineStr"><is><t>F%02d</t></is></c>' % (names[c], c + 1)
                            for c in range(cols)).encode())
        sheet.write(b"</row>")
        for r in range(2, rows + 2):
            sheet.write(('<row r="%d">%s</row>' % (r, "".join('<c r="%s%d"><v>%d</v></c>' % (n, r, r)
                                                              for n in names))).encode())
        sheet.write(b"</sheetData></worksheet>")
)";
    const QString python = QFile::exists(u"/usr/bin/python3"_s) ? u"/usr/bin/python3"_s : u"python3"_s;
    const auto run = testsupport::runTool(
        python, {u"-c"_s, QString::fromUtf8(script), path, QString::number(rows), QString::number(cols)});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
}

} // namespace

// A statement keeps the values of the columns it names: an aggregate over one column of forty costs that
// column (and the Open XML reader's buffers), a later statement over other columns adds those, and a change
// reads every column. Both formats.
TEST(WholeTableLimits, AStatementKeepsOnlyTheColumnsItUses) {
    constexpr int kRows = 60000, kCols = 40;
    testsupport::ScratchDir scratch;
    const QString xlsx = scratch.file(u"numbers.xlsx"_s), xls = scratch.file(u"numbers.xls"_s);
    writeNumberSheet(xlsx, kRows, kCols);
    {
        xls::WorkbookBuilder b;
        const int sheet = b.addSheet(u"Sheet1"_s);
        for (int c = 0; c < kCols; ++c)
            b.setText(sheet, 0, c, u"F%1"_s.arg(c + 1, 2, 10, QChar(u'0')));
        for (int r = 1; r <= kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                b.setNumber(sheet, r, c, r + 1);
        b.save(xls);
    }
    for (const QString& file : {xlsx, xls}) {
        SCOPED_TRACE(file.toStdString());
        WorkbookConnection connection;
        fixtures::openConnection(connection, file);
        const auto book = connection.workbook();
        auto kept = [&] { return book->sheetKeeping(0, {}).cellCount(); };
        const double sum = double(kRows + 1) * (kRows + 2) / 2 - 1; // rows 2 .. kRows + 1 hold their number

        const PeakMemory peak;
        EXPECT_EQ(
            connection.execute(u"SELECT SUM(F01), COUNT(*) FROM [Sheet1$]"_s).rows.at(0).at(0).toDouble(),
            sum);
        // Every column took 38 MB of cells; one takes 1 MB, and the Open XML reader's buffers about 25 MB.
        peak.expectAtMost(file == xls ? 20 : 60);
        EXPECT_EQ(kept(), size_t(kRows + kCols));

        EXPECT_EQ(connection.execute(u"SELECT SUM(F01 + F17) FROM [Sheet1$] WHERE F40 > 0"_s)
                      .rows.at(0)
                      .at(0)
                      .toDouble(),
                  2 * sum);
        EXPECT_EQ(kept(), size_t(3 * kRows + kCols));

        EXPECT_EQ(connection.execute(u"UPDATE [Sheet1$] SET F02 = 0 WHERE F01 = 2"_s).changes, 1);
        EXPECT_EQ(connection.execute(u"SELECT SUM(F02) FROM [Sheet1$]"_s).rows.at(0).at(0).toDouble(),
                  sum - 2);
    }
}
