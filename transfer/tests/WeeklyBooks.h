#pragma once
// Weekly sales workbooks for the transfer's tests: one sheet "Sales2006" with a heading row and one row a week,
// and (unless told otherwise) a workbook-level name "Sales2006" over the table.

#include "xls/writer/WorkbookBuilder.h"

#include <QDate>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace quillettest {

// The headings in day order: WC, then each day's sales and hours.
QStringList weeklyHeadings();

struct WeeklyBook {
    QStringList headings = weeklyHeadings();
    // One row a week; a value per heading: double, QDate (as a real date cell), QString, or invalid (blank).
    std::vector<QVariantList> rows;
    bool defineName = true;
    QString sheetName = QStringLiteral("Sales2006");

    void save(const QString& path) const;
    // The same workbook as Open XML, written by python3-openpyxl.
    void saveOpenXml(const QString& path) const;
};

// A row whose day sales and hours are the given arrays.
QVariantList weekRow(const QDate& wc, const std::array<double, 7>& sales, const std::array<double, 7>& hours);

} // namespace quillettest
