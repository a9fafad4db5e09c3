// Each format's own grid: an Open XML sheet past column IV and row 65,536 is a table like a small one (read,
// queried, changed, read back by python3-openpyxl), and an INSERT past a format's last row is refused by name
// with nothing written.

#include "Fixtures.h"
#include "provider/ProviderError.h"
#include "testsupport/TestPaths.h"
#include "testsupport/ToolRun.h"
#include "xls/writer/WorkbookBuilder.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace provider;
using namespace Qt::StringLiterals;

namespace {

// Runs python3 on `script` with `args` (sys.argv[1:]); its output, or a failure of the test.
QString python(const char* script, const QStringList& args) {
    // The system's python3, which has python3-openpyxl.
    const QString program = QFile::exists(u"/usr/bin/python3"_s) ? u"/usr/bin/python3"_s : u"python3"_s;
    const auto run = testsupport::runTool(program, QStringList{u"-c"_s, QString::fromUtf8(script)} + args);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    return run.out.trimmed();
}

// `cells` as "A1=text" or "B2=#12.5" (a number), one workbook of one sheet `sheet`, written by openpyxl.
void writeXlsx(const QString& path, const QString& sheet, const QStringList& cells) {
    python(R"(
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = sys.argv[2]
for cell in sys.argv[3:]:
    ref, value = cell.split("=", 1)
    ws[ref] = float(value[1:]) if value.startswith("#") else value
wb.save(sys.argv[1])
)",
           QStringList{path, sheet} + cells);
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList rowsOf(const QueryResult& result) {
    QStringList rows;
    for (const auto& row : result.rows) {
        QStringList values;
        for (const QVariant& v : row)
            values << (v.isValid() ? v.toString() : u"NULL"_s);
        rows << values.join(u' ');
    }
    return rows;
}

TEST(OpenXmlGrid, ASheetPastColumnIVAndRow65536IsATableLikeAnyOther) {
    testsupport::ScratchDir scratch;
    const QString path = scratch.file(u"big.xlsx"_s);
    writeXlsx(path, u"Big"_s,
              {u"A1=Key"_s, u"B1=Amount"_s, u"IW1=Far"_s, u"A2=a"_s, u"B2=#1"_s, u"IW2=#10"_s, u"A3=b"_s,
               u"IW3=#20"_s, u"A70000=z"_s, u"B70000=#3"_s, u"IW70000=#30"_s});
    WorkbookConnection connection;
    fixtures::openConnection(connection, path);

    EXPECT_EQ(
        connection.execute(u"SELECT COUNT(*), SUM(Far), MAX(rowid) FROM [Big$]"_s).rows[0][1].toDouble(), 60);
    EXPECT_EQ(rowsOf(connection.execute(u"SELECT Key, Far, rowid FROM [Big$] WHERE Key IS NOT NULL"_s)),
              (QStringList{u"a 10 1"_s, u"b 20 2"_s, u"z 30 69999"_s}));

    connection.execute(u"UPDATE [Big$] SET Far = 31 WHERE Key = 'z'"_s);
    connection.execute(u"INSERT INTO [Big$] (Key, Far) VALUES ('new', 40)"_s);
    connection.execute(u"DELETE FROM [Big$] WHERE Key = 'a'"_s);
    EXPECT_EQ(rowsOf(connection.execute(u"SELECT Key, Far, rowid FROM [Big$] WHERE Key IS NOT NULL"_s)),
              (QStringList{u"b 20 1"_s, u"z 31 69998"_s, u"new 40 69999"_s}));
    EXPECT_EQ(
        rowsOf(connection.execute(u"SELECT * FROM [Big$] WHERE Key = 'z'"_s)).value(0).split(u' ').size(),
        257);

    // Another application reads the rows where they went.
    EXPECT_EQ(python(R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])["Big"]
print(ws.max_row, ws["A69999"].value, ws["IW69999"].value, ws["A70000"].value, ws["IW70000"].value))",
                     {path}),
              u"70000 z 31 new 40"_s);
}

// SQLite declares at most 2,000 columns: a table up to XFD is read whole, and a statement over it is
// refused with the way out.
TEST(OpenXmlGrid, ATableWiderThanSqlTakesIsReadWhole) {
    testsupport::ScratchDir scratch;
    const QString path = scratch.file(u"wide.xlsx"_s);
    writeXlsx(path, u"Wide"_s, {u"A1=Key"_s, u"XFD1=Last"_s, u"A2=a"_s, u"XFD2=#5"_s});
    WorkbookConnection connection;
    fixtures::openConnection(connection, path);
    const QueryResult whole = connection.execute(u"SELECT * FROM [Wide$]"_s);
    ASSERT_EQ(whole.columns.size(), 16384u);
    EXPECT_EQ(whole.columns.back().name, u"Last"_s);
    EXPECT_EQ(whole.rows.at(0).back().toDouble(), 5);
    try {
        connection.execute(u"SELECT SUM(Last) FROM [Wide$]"_s);
        ADD_FAILURE() << "SQLite took 16384 columns";
    } catch (const SqlError& e) {
        EXPECT_TRUE(e.message().contains(
            u"The table Wide$ of \u201C%1\u201D has 16384 columns; SQL statements work on "
            u"tables of at most 2000. Read it whole (SELECT * FROM [Wide$])"_s.arg(path)))
            << e.what();
    }
}

// The last row of each format takes a new row; the one past it is refused, naming the row, the sheet and
// the file, and a statement of several rows that would pass it writes none.
TEST(OpenXmlGrid, AnInsertPastTheFormatsLastRowIsRefused) {
    testsupport::ScratchDir scratch;
    const struct {
        const char* what;
        QString file;
        int lastRow; // 1-based
        const char* format;
    } cases[] = {
        {"Open XML", scratch.file(u"last.xlsx"_s), 1048576, "the last an Open XML sheet holds"},
        {"Excel 97-2003", scratch.file(u"last.xls"_s), 65536, "the last an Excel 97-2003 sheet holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int beforeLast = c.lastRow - 1;
        if (c.file.endsWith(u".xlsx"_s)) {
            writeXlsx(c.file, u"Last"_s, {u"A1=Item"_s, u"A%1=before last"_s.arg(beforeLast)});
        } else {
            xls::WorkbookBuilder b;
            const int sheet = b.addSheet(u"Last"_s);
            b.setText(sheet, 0, 0, u"Item"_s);
            b.setText(sheet, beforeLast - 1, 0, u"before last"_s);
            b.save(c.file);
        }
        WorkbookConnection connection;
        fixtures::openConnection(connection, c.file);
        const QByteArray before = bytesOf(c.file);
        const QString refusal =
            u"Sheet Last of \u201C%1\u201D has no row left for a new row of Last$: row %2 would lie "
            u"past row %3, %4. Nothing was written."_s.arg(c.file, QString::number(c.lastRow + 1),
                                                              QString::number(c.lastRow), QString::fromUtf8(c.format));
        try {
            connection.execute(u"INSERT INTO [Last$] (Item) VALUES ('last'), ('past')"_s);
            ADD_FAILURE() << "two rows went in";
        } catch (const SqlError& e) {
            EXPECT_TRUE(e.message().contains(refusal)) << e.what();
            EXPECT_THROW(std::rethrow_if_nested(e), ChangeRefused);
        }
        EXPECT_EQ(bytesOf(c.file), before);

        connection.execute(u"INSERT INTO [Last$] (Item) VALUES ('last')"_s);
        EXPECT_EQ(rowsOf(connection.execute(u"SELECT Item, rowid FROM [Last$] WHERE Item IS NOT NULL"_s)),
                  (QStringList{u"before last %1"_s.arg(beforeLast - 1), u"last %1"_s.arg(c.lastRow - 1)}));
        try {
            connection.execute(u"INSERT INTO [Last$] (Item) VALUES ('past')"_s);
            ADD_FAILURE() << "a row went past the grid";
        } catch (const SqlError& e) {
            EXPECT_TRUE(e.message().contains(refusal)) << e.what();
            EXPECT_THROW(std::rethrow_if_nested(e), ChangeRefused);
        }
    }
}

} // namespace
