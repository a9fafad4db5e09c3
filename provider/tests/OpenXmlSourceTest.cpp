// An Open XML workbook is a data source exactly as an .xls is: the provider's sales workbook, converted by
// LibreOffice, gives the same tables, field types and rows with and without a header row, and the same
// statements change both alike.

#include "Fixtures.h"
#include "book/Workbook.h"
#include "provider/QueryResult.h"
#include "provider/WorkbookChanged.h"
#include "testsupport/TestPaths.h"
#include "testsupport/ToolRun.h"

#include <QCryptographicHash>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using provider::QueryResult;
using provider::WorkbookChanged;
using provider::WorkbookConnection;

QByteArray digestOf(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

QString describe(const QueryResult& result) {
    QStringList lines;
    QStringList heading;
    for (const auto& column : result.columns)
        heading << column.name + u':' + QString::number(column.adoType);
    lines << heading.join(u',');
    for (const auto& row : result.rows) {
        QStringList values;
        for (const QVariant& v : row) {
            // LibreOffice writes numbers to Open XML with 15 significant digits (0.1 + 0.2 as 0.3), which
            // shows in numbers and in numbers of mixed columns read as text.
            QString text = v.toString();
            bool number = false;
            const double d = text.toDouble(&number);
            if (number && (v.typeId() == QMetaType::Double || text.contains(u'.')))
                text = QString::number(d, 'g', 15);
            values << (v.isValid() ? QString::fromLatin1(v.typeName()) + u'=' + text : QStringLiteral("NULL"));
        }
        lines << values.join(u',');
    }
    return lines.join(u'\n');
}

class OpenXmlSource : public testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch = new testsupport::ScratchDir;
        xlsPath = scratch->file(QStringLiteral("Sales.xls"));
        fixtures::writeSalesBook(xlsPath);
        const auto run = testsupport::runTool(
            QStringLiteral("soffice"),
            {QStringLiteral("--headless"),
             QStringLiteral("-env:UserInstallation=file://") + scratch->file(QStringLiteral("profile")),
             QStringLiteral("--convert-to"), QStringLiteral("xlsx"), QStringLiteral("--outdir"), scratch->path(),
             xlsPath});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        xlsxPath = scratch->file(QStringLiteral("Sales.xlsx"));
        ASSERT_TRUE(QFile::exists(xlsxPath)) << run.out.toStdString();
    }
    static void TearDownTestSuite() {
        delete scratch;
        scratch = nullptr;
    }

    static inline testsupport::ScratchDir* scratch = nullptr;
    static inline QString xlsPath, xlsxPath;
};

TEST_F(OpenXmlSource, GivesTheSameTablesFieldsAndRowsAsTheXls) {
    for (const bool header : {true, false}) {
        SCOPED_TRACE(header ? "HDR=Yes" : "HDR=No");
        WorkbookConnection xls, xlsx;
        fixtures::openConnection(xls, xlsPath, header);
        fixtures::openConnection(xlsx, xlsxPath, header);
        // LibreOffice writes the defined names in alphabetical order.
        QStringList xlsxTables = xlsx.tableNames(), xlsTables = xls.tableNames();
        xlsxTables.sort();
        xlsTables.sort();
        ASSERT_EQ(xlsxTables, xlsTables);
        for (const QString& table : xls.tableNames()) {
            SCOPED_TRACE(table.toStdString());
            const QString sql = QStringLiteral("SELECT * FROM [%1]").arg(table);
            EXPECT_EQ(describe(xlsx.execute(sql)), describe(xls.execute(sql)));
        }
    }
}

// A statement that names one column reads the sheet keeping that column's values only; the column is typed
// and read as in the whole table, with and without a header row, in both formats.
TEST_F(OpenXmlSource, AColumnReadAloneIsTheColumnOfTheWholeTable) {
    for (const auto& [path, header] : {std::pair(xlsxPath, true), std::pair(xlsxPath, false),
                                       std::pair(xlsPath, true), std::pair(xlsPath, false)}) {
        SCOPED_TRACE(
            (path + (header ? QStringLiteral(" HDR=Yes") : QStringLiteral(" HDR=No"))).toStdString());
        WorkbookConnection whole;
        fixtures::openConnection(whole, path, header);
        // Through SQLite, as the column alone is read.
        const QueryResult all = whole.execute(QStringLiteral("SELECT * FROM [Sales$] WHERE 1 = 1"));
        ASSERT_GT(all.columns.size(), 5u);
        for (size_t i = 0; i < all.columns.size(); ++i) {
            SCOPED_TRACE(all.columns[i].name.toStdString());
            WorkbookConnection alone;
            fixtures::openConnection(alone, path, header);
            const QueryResult one = alone.execute(
                QStringLiteral("SELECT [%1] FROM [Sales$] WHERE 1 = 1").arg(all.columns[i].name));
            QueryResult expected;
            expected.columns.push_back(all.columns[i]);
            for (const auto& row : all.rows)
                expected.rows.push_back({row[qsizetype(i)]});
            EXPECT_EQ(describe(one), describe(expected));
            const auto book = alone.workbook();
            EXPECT_FALSE(book->sheetKeeping(book->sheetIndex(QStringLiteral("Sales")), {}).keepsAllColumns());
        }
    }
}

// Sheets one statement needs are read at once (each on a thread of its own); the rows are those of the .xls.
TEST_F(OpenXmlSource, AStatementOverSeveralSheetsGivesWhatTheXlsGives) {
    WorkbookConnection xls, xlsx;
    fixtures::openConnection(xls, xlsPath, true);
    fixtures::openConnection(xlsx, xlsxPath, true);
    QStringList selects;
    for (const QString& table : xls.tableNames())
        if (table.endsWith(u'$'))
            selects << QStringLiteral("SELECT '%1', COUNT(*) FROM [%1]").arg(table);
    ASSERT_GE(selects.size(), 2);
    const QString sql = selects.join(QStringLiteral(" UNION ALL "));
    EXPECT_EQ(describe(xlsx.execute(sql)), describe(xls.execute(sql)));
}

// UPDATE, INSERT and a cleared value write the same into both; each file reads back as the other.
TEST_F(OpenXmlSource, ChangesAreWrittenAsIntoTheXls) {
    testsupport::ScratchDir dir;
    const QString xls = dir.file(QStringLiteral("Sales.xls")), xlsx = dir.file(QStringLiteral("Sales.xlsx"));
    ASSERT_TRUE(QFile::copy(xlsPath, xls));
    ASSERT_TRUE(QFile::copy(xlsxPath, xlsx));
    for (const QString& path : {xls, xlsx}) {
        SCOPED_TRACE(path.toStdString());
        WorkbookConnection connection;
        fixtures::openConnection(connection, path);
        EXPECT_EQ(connection
                      .execute(QStringLiteral("UPDATE [Sales$] SET Amount = ?, [When] = ?, Long = ?, Paid = ? "
                                              "WHERE Name = 'Bob'"),
                               {99.25, QDateTime(QDate(2007, 3, 4), QTime(6, 0), Qt::UTC),
                                QStringLiteral("<&> _x0041_ \u00E9"), true})
                      .changes,
                  1);
        EXPECT_EQ(connection.execute(QStringLiteral("UPDATE [Sales$] SET Long = NULL WHERE Name = 'Ann'")).changes, 1);
        EXPECT_EQ(connection.execute(QStringLiteral("INSERT INTO [Sales$] (Name, Amount, Paid) VALUES ('Dee', 4, FALSE)"))
                      .changes,
                  1);
    }
    WorkbookConnection fromXls, fromXlsx;
    fixtures::openConnection(fromXls, xls);
    fixtures::openConnection(fromXlsx, xlsx);
    const QString sql = QStringLiteral("SELECT * FROM [Sales$]");
    const QString written = describe(fromXlsx.execute(sql));
    EXPECT_EQ(written, describe(fromXls.execute(sql)));
    EXPECT_TRUE(written.contains(QStringLiteral("<&> _x0041_ \u00E9"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("Dee"))) << written.toStdString();
}

// Another program changed the workbook after the connection read it: the rows it picked may have moved, so
// nothing is written.
TEST_F(OpenXmlSource, AChangeToAWorkbookChangedSinceItWasReadIsRefused) {
    testsupport::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("Sales.xlsx"));
    ASSERT_TRUE(QFile::copy(xlsxPath, path));
    WorkbookConnection stale, other;
    fixtures::openConnection(stale, path);
    fixtures::openConnection(other, path);
    ASSERT_EQ(other.execute(QStringLiteral("UPDATE [Sales$] SET Amount = 1 WHERE Name = 'Ann'")).changes, 1);
    const QByteArray theirs = digestOf(path);
    try {
        stale.execute(QStringLiteral("UPDATE [Sales$] SET Amount = 2 WHERE Name = 'Bob'"));
        FAIL() << "written into a workbook changed since it was read";
    } catch (const WorkbookChanged& e) {
        EXPECT_EQ(e.cause(), QStringLiteral("The workbook \u201CSales.xlsx\u201D changed since it was read; nothing "
                                            "was written to it."));
    }
    EXPECT_EQ(digestOf(path), theirs);
}

} // namespace
