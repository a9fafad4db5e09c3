// An Open XML workbook is a data source exactly as an .xls is: the provider's sales workbook, converted by
// LibreOffice, gives the same tables, field types and rows with and without a header row; a change is refused
// with a clear error and the file left as it was.

#include "Fixtures.h"
#include "provider/QueryResult.h"
#include "testsupport/TestPaths.h"
#include "testsupport/ToolRun.h"

#include <QCryptographicHash>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using provider::QueryResult;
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

TEST_F(OpenXmlSource, RefusesAChangeAndLeavesTheFileAsItWas) {
    const QByteArray before = digestOf(xlsxPath);
    WorkbookConnection connection;
    fixtures::openConnection(connection, xlsxPath);
    try {
        connection.execute(QStringLiteral("UPDATE [Sales$] SET Amount = 1"));
        FAIL() << "an Open XML workbook was changed";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(
            QStringLiteral("changes to Open XML workbooks cannot be written yet")))
            << e.what();
    }
    EXPECT_EQ(digestOf(xlsxPath), before);
}

} // namespace
