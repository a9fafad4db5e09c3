/*
 * Compares what xlsx::Workbook reads with what openpyxl reads from the same file, through a Python
 * script run as a separate process. The script either makes a fixture workbook or dumps one as
 * JSON, which is then matched sheet by sheet and cell by cell. Differences are reported as gtest
 * failures, so these functions belong inside a running test; a fatal one leaves only the function
 * it occurs in, not the calling test.
 */
#include "OpenpyxlReference.h"

#include "testsupport/TestPaths.h"
#include "testsupport/ToolRun.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

namespace xlsxtest {

// Needs WB_SOURCE_DIR in the environment to find the script. A non-zero exit code records a
// failure and gives an empty string, and the caller carries on.
QString runFixtureScript(const QStringList& args) {
    // Debian's interpreter: openpyxl is the packaged one.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                             : QStringLiteral("python3");
    const QString script = qEnvironmentVariable("WB_SOURCE_DIR") + QStringLiteral("/xlsx/tests/fixtures.py");
    const auto run = testsupport::runTool(python, QStringList{script} + args);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    return run.exitCode == 0 ? run.out : QString();
}

// If the script fails, the test is marked failed but not stopped, so the file may be missing when
// the caller opens it.
void makeWithOpenpyxl(const QString& kind, const QString& path) {
    runFixtureScript({QStringLiteral("make"), kind, path});
}

namespace {

const char* stateName(book::SheetVisibility v) {
    switch (v) {
    case book::SheetVisibility::Visible:
        return "visible";
    case book::SheetVisibility::Hidden:
        return "hidden";
    case book::SheetVisibility::VeryHidden:
        return "veryHidden";
    }
    return "";
}

} // namespace

void expectSameAsOpenpyxl(const xlsx::Workbook& book) {
    const QString json = runFixtureScript({QStringLiteral("dump"), book.path()});
    const QJsonObject expected = QJsonDocument::fromJson(json.toUtf8()).object();
    // Output that is empty or not a JSON object ends up as an empty object; going on would compare
    // the workbook with default values.
    ASSERT_FALSE(expected.isEmpty()) << json.toStdString();
    EXPECT_EQ(book.dateSystem1904(), expected[QStringLiteral("date1904")].toBool());

    // openpyxl lists worksheets only.
    std::vector<int> worksheets;
    // Keeps the workbook's own indices: with a chart sheet between two worksheets this holds 0 and
    // 2, so the script's second sheet is matched with sheet 2.
    for (int i = 0; i < book.sheetCount(); ++i)
        if (book.sheetInfo(i).type == book::SheetType::Worksheet)
            worksheets.push_back(i);
    const QJsonArray sheets = expected[QStringLiteral("sheets")].toArray();
    ASSERT_EQ(worksheets.size(), size_t(sheets.size()));
    for (qsizetype s = 0; s < sheets.size(); ++s) {
        const QJsonObject want = sheets[s].toObject();
        const book::Sheet& sheet = book.sheet(worksheets[size_t(s)]);
        const std::string where = book.path().toStdString() + " / " + sheet.name().toStdString();
        EXPECT_EQ(sheet.name(), want[QStringLiteral("name")].toString()) << where;
        EXPECT_EQ(stateName(sheet.visibility()), want[QStringLiteral("state")].toString().toStdString()) << where;

        // Keyed by row and column, in the same numbering as the script's. A second cell at one
        // position would be dropped by emplace.
        std::map<std::pair<int, int>, book::Cell> ours;
        for (const book::Cell& cell : sheet.cells())
            if (!cell.isEmpty())
                ours.emplace(std::pair{cell.row(), cell.col()}, cell);
        const QJsonArray cells = want[QStringLiteral("cells")].toArray();
        // The loop below visits only openpyxl's cells, so this count is what reveals a cell that
        // we alone read.
        EXPECT_EQ(ours.size(), size_t(cells.size())) << where;
        for (const QJsonValue& value : cells) {
            const QJsonArray c = value.toArray();
            const int row = c[0].toInt(), col = c[1].toInt();
            const QString kind = c[2].toString();
            const std::string at = where + " row " + std::to_string(row) + " col " + std::to_string(col);
            const auto it = ours.find({row, col});
            if (it == ours.end()) {
                ADD_FAILURE() << at << ": openpyxl reads a value, we read none";
                continue;
            }
            const book::Cell& cell = it->second;
            // Dates are stored as numbers too; only the cell's number style tells "d" from "n".
            if (kind == QLatin1String("n") || kind == QLatin1String("d")) {
                // Asserted before the value is read, here and in the branches below; a wrong kind
                // ends the whole comparison, later sheets included.
                ASSERT_EQ(cell.kind(), book::CellKind::Number) << at;
                const double number = c[3].toDouble();
                // The relative part covers rounding in large values, the fixed part values near
                // zero: 1,000,000 may differ by about 0.000001, and 0 by 0.000000001.
                EXPECT_NEAR(cell.number(), number, std::abs(number) * 1e-12 + 1e-9) << at;
                EXPECT_EQ(book::isDateOrTime(book.numberStyle(cell)), kind == QLatin1String("d"))
                    << at << " format " << book.formatString(cell.xfIndex()).toStdString();
            } else if (kind == QLatin1String("s")) {
                ASSERT_EQ(cell.kind(), book::CellKind::Text) << at;
                EXPECT_EQ(cell.text(), c[3].toString()) << at;
            } else if (kind == QLatin1String("b")) {
                ASSERT_EQ(cell.kind(), book::CellKind::Boolean) << at;
                EXPECT_EQ(cell.boolean(), c[3].toBool()) << at;
            } else {
                // Every remaining kind is taken as an error value, so a kind the script newly
                // emits would fail here unless the cell holds an error.
                ASSERT_EQ(cell.kind(), book::CellKind::Error) << at;
                EXPECT_EQ(cell.errorText(), c[3].toString()) << at;
            }
        }
    }
}

} // namespace xlsxtest
