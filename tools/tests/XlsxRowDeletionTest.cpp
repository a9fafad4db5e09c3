// Rows deleted from Open XML workbooks through xlsql as a user runs it: python3-openpyxl reads the
// renumbered formulas, names and merged areas back, and LibreOffice recalculates the moved formulas to the
// right results. A refused deletion leaves the file byte for byte as it was.

#include "testsupport/TestPaths.h"
#include "testsupport/ToolRun.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <gtest/gtest.h>

namespace {

// The system's interpreter goes before the first python3 on PATH, which may belong to a virtual
// environment without openpyxl.
QString python() {
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                              : QStringLiteral("python3");
}

QString fixtures() {
    return qEnvironmentVariable("WB_SOURCE_DIR") + QStringLiteral("/xlsx/writer/tests/fixtures.py");
}

// The script builds a workbook of the given kind in the test's scratch folder. A failure is
// recorded but does not stop the test, so the path returned may then name no file.
QString make(const testsupport::ScratchDir& dir, const QString& kind) {
    const QString path = dir.file(kind + QStringLiteral(".xlsx"));
    const auto run = testsupport::runTool(python(), {fixtures(), QStringLiteral("make"), kind, path});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    return path;
}

// Output that is not JSON gives an empty object, whose lookups yield empty values, so the caller's
// comparisons fail instead of crashing.
QJsonObject dump(const QString& path) {
    const auto run = testsupport::runTool(python(), {fixtures(), QStringLiteral("dump"), path});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    return QJsonDocument::fromJson(run.out.toUtf8()).object();
}

// The exit status is left to the caller, since one test expects a refusal.
testsupport::ToolRun xlsql(const QString& path, const QString& statement) {
    return testsupport::runTool(QStringLiteral(XLSQL_PATH), {path, statement});
}

// Every sheet as LibreOffice calculates it, one CSV text per sheet name.
QMap<QString, QString> recalculated(const testsupport::ScratchDir& dir, const QString& path) {
    const QString out = dir.file(QStringLiteral("csv"));
    // A profile inside the scratch folder keeps this run apart from a LibreOffice the user may
    // have open. The last filter option, -1, writes each sheet to a file of its own.
    const auto run = testsupport::runTool(
        QStringLiteral("soffice"),
        {QStringLiteral("-env:UserInstallation=file://") + dir.file(QStringLiteral("profile")),
         QStringLiteral("--headless"), QStringLiteral("--convert-to"),
         QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"),
         QStringLiteral("--outdir"), out, path});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    QMap<QString, QString> sheets;
    // For base.xlsx the sheet Data arrives as base-Data.csv; cutting the five characters of
    // "base-" leaves the sheet's name.
    const QString stem = QFileInfo(path).completeBaseName() + u'-';
    // Every CSV file in the folder is taken, so a second conversion in the same scratch folder
    // would mix its sheets with the first one's.
    for (const QFileInfo& f : QDir(out).entryInfoList({QStringLiteral("*.csv")})) {
        QFile file(f.filePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        sheets[f.completeBaseName().mid(stem.size())] = QString::fromUtf8(file.readAll());
    }
    return sheets;
}

TEST(XlsxRowDeletionThroughXlsql, FormulasNamesAndMergedAreasFollowTheRows) {
    testsupport::ScratchDir dir;
    const QString path = make(dir, QStringLiteral("base"));
    // Keys k2 to k10 stand in rows 2 to 10. With rows 3 and 5 gone, row 4 moves up by one and the
    // rows from 6 on by two, which gives the addresses expected below.
    const auto run = xlsql(path, QStringLiteral("DELETE FROM [Data$] WHERE Key IN ('k3', 'k5')"));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    const QJsonObject book = dump(path);
    const QJsonObject names = book[QStringLiteral("names")].toObject();
    EXPECT_EQ(names[QStringLiteral("Amounts")].toString(), QStringLiteral("Data!$B$2:$B$8"));
    EXPECT_EQ(names[QStringLiteral("Total")].toString(), QStringLiteral("Data!$B$10"));
    EXPECT_EQ(names[QStringLiteral("Here")].toString(), QStringLiteral("Data!$A$7"));
    const QJsonObject data = book[QStringLiteral("sheets")].toObject()[QStringLiteral("Data")].toObject();
    const QJsonObject cells = data[QStringLiteral("cells")].toObject();
    EXPECT_EQ(cells[QStringLiteral("A3")].toString(), QStringLiteral("k4"));
    // The relative reference moves with its row: k4's formula now stands in row 3 and must read
    // B3.
    EXPECT_EQ(cells[QStringLiteral("C3")].toString(), QStringLiteral("=B3*2"));
    EXPECT_EQ(cells[QStringLiteral("B10")].toString(), QStringLiteral("=SUM(B2:B8)"));
    // A reference to a deleted cell has nothing left to point to, so it must become an error and
    // not slide to the row that took its place.
    EXPECT_EQ(cells[QStringLiteral("B11")].toString(), QStringLiteral("=#REF!"));
    // The data now ends in row 8; a key in A9 would be left over from before the move.
    EXPECT_FALSE(cells.contains(QStringLiteral("A9")));
    EXPECT_EQ(data[QStringLiteral("merged")].toVariant().toStringList(),
              (QStringList{QStringLiteral("D2:E2"), QStringLiteral("D7:E7")}));
    EXPECT_EQ(data[QStringLiteral("autoFilter")].toString(), QStringLiteral("A1:C8"));
    const QJsonObject other =
        book[QStringLiteral("sheets")].toObject()[QStringLiteral("Other")].toObject()[QStringLiteral("cells")].toObject();
    // The sheet Other loses no row itself, yet its references into Data must be renumbered too.
    EXPECT_EQ(other[QStringLiteral("A1")].toString(), QStringLiteral("=Data!B5"));
    EXPECT_EQ(other[QStringLiteral("A2")].toString(), QStringLiteral("=SUM(Data!B2:B8)"));

    // The dump shows formulas as text only; the recalculation proves that they lead to the right
    // cells.
    const auto sheets = recalculated(dir, path);
    // Index 0 is the sheet's row 1, so index 2 is row 3 and index 9 the total in row 10.
    const QStringList dataRows = sheets.value(QStringLiteral("Data")).split(u'\n');
    ASSERT_GE(dataRows.size(), 11) << sheets.value(QStringLiteral("Data")).toStdString();
    EXPECT_EQ(dataRows[2], QStringLiteral("k4,4,8"));
    EXPECT_EQ(dataRows[7], QStringLiteral("k10,10,20"));
    EXPECT_EQ(dataRows[9], QStringLiteral(",46,")); // 2+4+6+7+8+9+10
    const QStringList otherRows = sheets.value(QStringLiteral("Other")).split(u'\n');
    ASSERT_GE(otherRows.size(), 4);
    EXPECT_EQ(otherRows[0], QStringLiteral("7"));  // Data!B7 as it was, now B5
    EXPECT_EQ(otherRows[1], QStringLiteral("46"));
    EXPECT_TRUE(otherRows[2].startsWith(u'#')) << otherRows[2].toStdString(); // its row went
}

// Cells of a shared formula can rely on text stored in just one of them, so each must still
// calculate from its own row after the move.
TEST(XlsxRowDeletionThroughXlsql, SharedFormulaCellsRecalculateWhereTheyMoved) {
    testsupport::ScratchDir dir;
    const QString path = make(dir, QStringLiteral("shared"));
    const auto run = xlsql(path, QStringLiteral("DELETE FROM [Data$] WHERE Key = 'k2'"));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList rows = recalculated(dir, path).value(QStringLiteral("Data")).split(u'\n');
    ASSERT_GE(rows.size(), 9);
    // Line r holds the key that stood one row lower: r = 1 gives k3,3,6 and r = 8 gives k10,10,20.
    for (int r = 1; r <= 8; ++r)
        EXPECT_EQ(rows[r], QStringLiteral("k%1,%1,%2").arg(QString::number(r + 2), QString::number(2 * (r + 2))));
}

TEST(XlsxRowDeletionThroughXlsql, RefusalLeavesTheFileAsItWas) {
    testsupport::ScratchDir dir;
    const QString path = make(dir, QStringLiteral("pivot"));
    // The bytes are taken before the statement runs, and the file is closed so that xlsql finds it
    // free.
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();
    const auto run = xlsql(path, QStringLiteral("DELETE FROM [Data$] WHERE Key = 'k3'"));
    EXPECT_NE(run.exitCode, 0);
    // The reason is checked as well, since a failure of another kind would also give a nonzero
    // status and an unchanged file.
    EXPECT_TRUE(run.err.contains(QStringLiteral("the sheet \u201CData\u201D has a pivot table"))) << run.err.toStdString();
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
}

} // namespace
