// Tables read whole from crafted sheets: a few cells far apart cost what their values cost, on every path
// that reads a table whole, and a table that would still take too much memory is refused by name.

#include "Fixtures.h"
#include "provider/ProviderError.h"
#include "provider/SqlText.h"
#include "provider/WorkbookPrefetch.h"
#include "provider/WorkbookQuery.h"
#include "testsupport/TestPaths.h"
#include "xls/tests/BiffFixture.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace provider;
using namespace Qt::StringLiterals;
using xls::test::Bytes;
using xls::test::minimalWorkbook;
using xls::test::recordBytes;

namespace {

QByteArray number(unsigned row, unsigned col, double value) {
    return recordBytes(0x0203, Bytes().u16(row).u16(col).u16(0).f64(value).data());
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Resident memory of this process now, in MB.
qint64 residentMb() {
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) / (1 << 20) : -1;
}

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
            const qint64 before = residentMb();
            path.open(connection, query, file);
            // Under 200 MB with any sanitizer's shadow memory; the rows of NULLs alone took 512 MB.
            EXPECT_LT(residentMb() - before, 200);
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
