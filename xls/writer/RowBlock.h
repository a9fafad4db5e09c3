#pragma once
// One block of the cell table: up to 32 ROW records, the cells of those rows, and the DBCELL record that
// lets a reader find each row's first cell.

#include "xls/writer/ByteBuffer.h"
#include "xls/writer/CellRecords.h"

#include <algorithm>
#include <array>

namespace xls::writer {

// `writeRow(i)` appends the ROW record of the block's i-th row, `writeCells(i)` that row's cell records.
// Returns the offset in `out` of the DBCELL record.
template <typename WriteRow, typename WriteCells>
size_t writeRowBlock(ByteBuffer& out, size_t rows, WriteRow&& writeRow, WriteCells&& writeCells) {
    const size_t firstRow = out.size();
    size_t firstRowEnd = firstRow;
    for (size_t i = 0; i < rows; ++i) {
        writeRow(i);
        if (i == 0)
            firstRowEnd = out.size();
    }
    std::array<uint16_t, kRowsPerBlock> starts{};
    size_t previous = firstRowEnd;
    for (size_t i = 0; i < rows; ++i) {
        const size_t start = out.size();
        writeCells(i);
        starts[i] = uint16_t(std::min<size_t>(start - previous, 0xFFFF));
        previous = start;
    }
    const size_t dbCell = out.size();
    out.u16(rt::DbCell);
    out.u16(uint16_t(4 + 2 * rows));
    out.u32(uint32_t(dbCell - firstRow));
    for (size_t i = 0; i < rows; ++i)
        out.u16(starts[i]);
    return dbCell;
}

} // namespace xls::writer
