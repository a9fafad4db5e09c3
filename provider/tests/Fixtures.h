#pragma once
// Small workbooks built for the provider's tests, and connections to workbooks.

#include "provider/WorkbookConnection.h"

#include <QString>

namespace fixtures {

// "Sales" (header row, then three rows), "Regions" (for joins), "Sales2006" (a sheet that the defined name
// Sales2006, Sales!A1:B3, hides), "Full" (a defined name Full with no room left: Full!A1:A2 filled).
void writeSalesBook(const QString& path);

// The column layout of the "Sales" sheet, for tests that look cells up.
enum SalesColumn { Name, Amount, When, Paid, Price, Mixed, Long, Blank, NameAgain, Name1, Dotted, ColumnCount };

// The text of the long cell in Sales!G3: 300 characters.
QString longText();

QString connectionString(const QString& file, bool header = true);

// An open connection; login prompt off.
void openConnection(provider::WorkbookConnection& connection, const QString& file, bool header = true);

QString corpusFile(const char* name);

} // namespace fixtures
