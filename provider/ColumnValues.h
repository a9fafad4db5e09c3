#pragma once
// A table column's value as SQL reads it, whether a value written back is that same value, and what a text
// written into a column of mixed values becomes.

#include "provider/PendingEdits.h"
#include "provider/WorkbookTable.h"

#include <QString>
#include <variant>

struct sqlite3_value;

namespace book {
class Cell;
class Workbook;
} // namespace book

namespace provider {

// NULL, a number, an integer (a Boolean column's 0 or 1) or text.
using SqlValue = std::variant<std::monostate, double, qint64, QString>;

// What the column gives SQL for the cell: its typed value, or in a column of mixed values the cell's text.
SqlValue readValue(const TableColumn& column, const book::Cell& cell, const CellClassifier& classifier);

// Whether `value`, handed over by a statement, is what the column read for the cell: writing it would
// change nothing, so the cell is left as it is.
bool sameAsRead(sqlite3_value* value, const SqlValue& read);

// A text written into a column of mixed values, read as a typed entry would be, but only where nothing is
// lost: the number, Boolean or date whose own text in this column is exactly `text` ("3.5", "TRUE",
// "2006-01-02", "2006-01-02T12:30:00", "12:30:00"). A number needs a cell format that shows numbers (not a
// date or text format, `xf`), a date a serial that reads back as that date. Anything else stays text.
CellValue mixedEntry(const QString& text, uint16_t xf, const book::Workbook& book);

} // namespace provider
