#pragma once
// Workbooks of under 100 KB whose records claim far more than they hold: the shapes that once cost
// minutes or gigabytes. Tests, the fuzz seeds and the benchmark of hostile files all build them here.

#include <QByteArray>
#include <QStringList>
#include <vector>

namespace xls::test {

// SST and CONTINUE records holding `strings` (Latin-1 text, stored one byte a character), split where
// records must end, as Excel splits them. `references` is the number of cells that refer to the table.
QByteArray sharedStringRecords(const QStringList& strings, uint32_t references);

// A BIFF8 workbook with the given globals records (between the BOUNDSHEETs and EOF) and one worksheet for
// each entry of `sheets` (whole records), named "Sheet1", "Sheet2"...
QByteArray workbookOfSheets(const QByteArray& globalsRecords, const QList<QByteArray>& sheets);

// One sheet: the number 1 in A1 and 2 in the last row at column `lastCol` (past the grid from 256 on).
QByteArray cornersWorkbook(unsigned lastCol);

// One sheet: one number a row in the last column, in the first `rows` rows.
QByteArray spreadWorkbook(unsigned rows);

// One sheet: 256 heading cells that all show one 65,535-character text, a number under each, and
// `names` workbook-level names ("Heading1"...) over those two rows.
QByteArray longDuplicateHeadingsWorkbook(int names);
inline constexpr int kLongHeadingLength = 65535;

// One sheet: the heading "Text", then 4,000 cells below it that all show one 40,000-character shared
// string.
QByteArray repeatedLongTextWorkbook();
inline constexpr int kRepeatedTextRows = 4000;
inline constexpr int kRepeatedTextLength = 40000;

// `sheets` sheets that hold no cell, each declaring the whole grid (65,536 x 256) in its DIMENSIONS.
QByteArray emptyDeclaredSheetsWorkbook(int sheets);

// One sheet declaring the whole grid, with `runs` COLINFO records for its last column (width 20, a date
// format) and the number 1 in A1 (General).
QByteArray repeatedColumnRunsWorkbook(int runs);

struct NamedWorkbook {
    const char* fileName; // "crafted-....xls"
    QByteArray bytes;
};
// Each shape above in the size that once cost the most, under the file name the fuzz seeds and the
// benchmark give it.
std::vector<NamedWorkbook> hostileWorkbooks();

} // namespace xls::test
