#pragma once
// One pass over the record headers of a sheet substream: where INDEX, DIMENSIONS and DEFCOLWIDTH lie, and
// each record of the cell table with the row and columns it names.

#include "xls/RecordStream.h"
#include "xls/writer/SheetRewriter.h"

#include <QString>
#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

namespace xls::writer {

bool isCell(uint16_t t);
bool isMulti(uint16_t t);
// Records that belong to the cell before them: a formula's string result, shared and array formulas.
bool isAttached(uint16_t t);
bool isTableRecord(uint16_t t);
bool isBof(uint16_t t);

constexpr uint16_t kNoColumn = 0xFFFF; // records in the cell table that are not cells sort last in their row

// One record of the cell table (or a nested substream met inside it).
struct Entry {
    uint32_t offset;
    uint32_t end;
    uint16_t type;
    uint16_t row;
    uint16_t colFirst;
    uint16_t colLast;
};

// The rows and columns the cells of a cell table cover (for DIMENSIONS and INDEX).
struct CellRange {
    int rowLo = INT_MAX, rowHi = -1, colLo = INT_MAX, colHi = -1;
    void add(int row, int colFirst, int colLast) {
        rowLo = std::min(rowLo, row);
        rowHi = std::max(rowHi, row);
        colLo = std::min(colLo, colFirst);
        colHi = std::max(colHi, colLast);
    }
    void add(const CellRange& o) {
        if (o.rowHi < 0)
            return;
        add(o.rowLo, o.colLo, o.colHi);
        add(o.rowHi, o.colLo, o.colHi);
    }
};

[[noreturn]] void corrupt(const SheetSource& s, uint32_t offset, const QString& what);

// What is known about the sheet substream after one pass over its record headers.
struct Scan {
    std::optional<uint32_t> index, dimensions, defColWidth;
    uint32_t regionBegin = 0, regionEnd = 0;
    bool hasRegion = false;
    std::vector<Entry> entries;
};

Scan scanSheet(const SheetSource& s);

} // namespace xls::writer
