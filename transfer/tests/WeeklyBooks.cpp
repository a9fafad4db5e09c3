/*
 * Makes weekly sales tables and writes them to disk as workbooks in either of two formats. A
 * caller fills a WeeklyBook, altering headings or rows where it wants a faulty table, and then
 * saves it: save drives the .xls builder in this process, while saveOpenXml hands the content as
 * JSON to a Python script. Neither checks rows against headings, so a malformed table is written
 * as given.
 */
#include "WeeklyBooks.h"

#include "testsupport/ToolRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

namespace quillettest {

QStringList weeklyHeadings() {
    QStringList headings{QStringLiteral("WC")};
    for (const char* day : {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"})
        headings << QStringLiteral("%1 Sales").arg(QLatin1String(day));
    for (const char* day : {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"})
        headings << QStringLiteral("%1 Hrs Worked").arg(QLatin1String(day));
    return headings;
}

// Gives 15 values in the order of weeklyHeadings: the date in column 0, sales in 1 to 7, hours in
// 8 to 14. An array passed as {} yields zeros, not blank cells.
QVariantList weekRow(const QDate& wc, const std::array<double, 7>& sales, const std::array<double, 7>& hours) {
    QVariantList row{wc};
    for (double v : sales)
        row << v;
    for (double v : hours)
        row << v;
    return row;
}

void WeeklyBook::save(const QString& path) const {
    xls::WorkbookBuilder builder;
    const int sheet = builder.addSheet(sheetName);
    for (int c = 0; c < headings.size(); ++c)
        builder.setText(sheet, 0, c, headings[c]);
    for (size_t r = 0; r < rows.size(); ++r) {
        const int row = static_cast<int>(r) + 1;
        for (int c = 0; c < rows[r].size(); ++c) {
            const QVariant& v = rows[r][c];
            if (v.typeId() == QMetaType::QDate)
                builder.setDate(sheet, row, c, v.toDate());
            else if (v.typeId() == QMetaType::QString)
                builder.setText(sheet, row, c, v.toString());
            else if (v.isValid())
                builder.setNumber(sheet, row, c, v.toDouble());
        }
    }
    // The heading row is row 0, so the last row is rows.size() itself: 2 rows under 15 headings
    // give rows 0 to 2, columns 0 to 14.
    if (defineName)
        builder.addName(QStringLiteral("Sales2006"), book::Area{sheet, 0, 0, static_cast<int>(rows.size()),
                                                                static_cast<int>(headings.size()) - 1});
    builder.save(path);
}

void WeeklyBook::saveOpenXml(const QString& path) const {
    QJsonArray rowsJson;
    for (const QVariantList& row : rows) {
        QJsonArray values;
        for (const QVariant& v : row) {
            // JSON has no date type, so a date travels as marked text, such as "date:2006-01-02".
            if (v.typeId() == QMetaType::QDate)
                values.append(QStringLiteral("date:") + v.toDate().toString(Qt::ISODate));
            else if (v.typeId() == QMetaType::QString)
                values.append(v.toString());
            else if (v.isValid())
                values.append(v.toDouble());
            else
                values.append(QJsonValue::Null);
        }
        rowsJson.append(values);
    }
    const QJsonObject spec{{QStringLiteral("sheet"), sheetName},
                           {QStringLiteral("headings"), QJsonArray::fromStringList(headings)},
                           {QStringLiteral("rows"), rowsJson},
                           {QStringLiteral("name"), defineName}};
    // WB_SOURCE_DIR must be set in the environment, or the path would start at "/xlsx".
    const QString script = qEnvironmentVariable("WB_SOURCE_DIR") + QStringLiteral("/xlsx/tests/fixtures.py");
    const auto run = testsupport::runTool(
        QStringLiteral("/usr/bin/python3"),
        {script, QStringLiteral("weekly"), path, QString::fromUtf8(QJsonDocument(spec).toJson(QJsonDocument::Compact))});
    if (run.exitCode != 0)
        throw std::runtime_error("python3-openpyxl could not write " + path.toStdString() + ": " +
                                 run.err.toStdString());
}

} // namespace quillettest
