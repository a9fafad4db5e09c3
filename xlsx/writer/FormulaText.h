#pragma once
// References in the text of Open XML formulas, as the parts hold them (A1 style, no leading "=", sheet names
// quoted with ' where they need it), renumbered for deleted rows or moved for a shared formula's cells.
// The text is tokenized, never evaluated: strings, quoted sheet names, external references ([1]Sheet!A1),
// structured references (Table1[Column]), names, functions and error literals pass through as they are.

#include "book/RowMap.h"
#include "book/WriteErrors.h"

#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace xlsx::writer {

// The formula of a cell, defined name, conditional format or validation renumbered for deleted rows.
// `hostSheet` is the sheet that unqualified references point into (-1: a workbook-level name, which only
// has qualified ones). A reference to a deleted row becomes #REF!, a range loses its deleted rows (#REF!
// when none remain), whole columns stay whole; rows below move up. Returns the same bytes when nothing
// moves. Throws book::UnsafeEdit when a reference cannot be renumbered safely (a 3-D reference
// over several sheets of which one loses rows, a reference without a sheet in a workbook-wide name) or the
// text cannot be read (a string, quoted sheet name or bracket left open); never when no sheet loses rows.
std::string renumberFormula(std::string_view text, int hostSheet, const book::RowMaps& maps);

// A shared formula's text as it reads in a cell `rows` rows and `cols` columns from the formula's first
// cell: relative references move, absolute ($) ones stay; a reference moved off the grid becomes #REF!.
// Throws UnsafeEdit for text it cannot read, as renumberFormula does.
std::string translateFormula(std::string_view text, int rows, int cols);

// A space-separated list of ranges ("A1:B3 D5": sqref of conditional formats and validations, ref of
// merged cells, hyperlinks, tables, auto-filters) renumbered for one sheet: each range loses its deleted
// rows and goes when all of them are; what is below moves up. Empty when nothing remains. Throws UnsafeEdit
// for an entry that is no range, unless `rows` deletes none.
std::string renumberRanges(std::string_view ranges, const book::RowMap& rows);

} // namespace xlsx::writer
