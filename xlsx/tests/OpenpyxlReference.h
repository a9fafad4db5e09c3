#pragma once
// Workbooks written by python3-openpyxl, and what openpyxl reads from a workbook, for comparing our reader
// with it cell by cell.

#include "xlsx/Workbook.h"

#include <QString>
#include <QStringList>

namespace xlsxtest {

// Runs xlsx/tests/fixtures.py; fails the test (and returns an empty text) when it does not succeed.
QString runFixtureScript(const QStringList& args);
// Writes the fixture workbook `kind` ("mixed", "date1904", "wide") to `path`.
void makeWithOpenpyxl(const QString& kind, const QString& path);
// Checks, with GoogleTest assertions, that `book` holds the sheets, states and cell values openpyxl reads
// from its file (cached results of formulas; a date is a number whose format is a date format).
void expectSameAsOpenpyxl(const xlsx::Workbook& book);

} // namespace xlsxtest
