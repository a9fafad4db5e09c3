#include "xls/writer/SheetRewriter.h"

#include "book/Error.h"
#include "xls/RecordTypes.h"
#include "xls/writer/ByteBuffer.h"
#include "xls/writer/CellRecords.h"
#include "xls/writer/CellTable.h"
#include "xls/writer/RowRecords.h"
#include "xls/writer/SheetScan.h"

#include <algorithm>
#include <climits>
#include <optional>

namespace xls::writer {
namespace {

struct Block {
    size_t firstEntry = 0, endEntry = 0;
    uint32_t begin = 0, end = 0;
    std::optional<uint32_t> dbCell; // stream offset of its DBCELL
    int lo = INT_MAX, hi = -1;      // rows, ROW records included
    bool dirty = false;
};

// Deleting rows of a table that is a range must move nothing outside it: no cell, no formatted blank, no
// row height or row format below it. Records among the cells are checked where they are renumbered.
void checkCellTableStaysOutside(const SheetSource& s, const Scan& scan, const book::RowMap& map,
                                const std::vector<book::Area>& ranges) {
    if (ranges.empty() || !map.active())
        return;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(s.stream->bytes().constData());
    for (const Entry& e : scan.entries) {
        if (isCell(e.type)) {
            const bool blank = e.type == rt::Blank || e.type == rt::MulBlank;
            book::checkNothingOutsideMoves(map, ranges, {e.row, e.colFirst, e.row, e.colLast}, s.name,
                                           blank ? QStringLiteral("the formatted blank")
                                                 : QStringLiteral("the cell"));
        } else if (e.type == rt::Row && e.end - e.offset >= 4 + 14) {
            // Outline level, collapsed, hidden, custom height, row format: what a row shows without cells.
            // The rows of the range take theirs along; rows below it must keep theirs.
            const bool shaped = (get16(data + e.offset + 4 + 12) & 0x00F7) != 0;
            const bool below = std::any_of(ranges.begin(), ranges.end(),
                                           [&](const book::Area& a) { return e.row > a.lastRow; });
            if (shaped && below)
                book::checkNothingOutsideMoves(map, ranges, {e.row, 0, e.row, 0xFF}, s.name,
                                               QStringLiteral("the height or format of row"),
                                               QString::number(e.row + 1));
        }
    }
}

void patchIndexOffsets(uint8_t* index, size_t size, int64_t delta) {
    // Body: reserved, first row, last row + 1, DEFCOLWIDTH position, DBCELL positions.
    for (size_t at = 4 + 12; at + 4 <= size; at += 4) {
        const uint32_t v = get32(index + at);
        if (v != 0)
            set32(index + at, uint32_t(int64_t(v) + delta));
    }
}

void copySheet(const SheetSource& s, const FormulaShifter& shift, StreamPieces& out) {
    const RecordStream& stream = *s.stream;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(stream.bytes().constData());
    const int64_t delta = int64_t(out.size()) - int64_t(s.begin);
    std::optional<Record> index;
    for (uint32_t pos = stream.at(s.begin).end(); pos < s.end;) {
        const Record r = stream.at(pos);
        if (r.type == rt::Index) {
            index = r;
            break;
        }
        if (isTableRecord(r.type) || isBof(r.type) || r.type == rt::Eof)
            break;
        pos = r.end();
    }
    if (!index || delta == 0) {
        copyRenumbered(s, s.begin, s.end, shift, out);
        return;
    }
    out.reference(data + s.begin, index->offset - s.begin);
    uint8_t* patched = out.own(std::vector<uint8_t>(data + index->offset, data + index->end()));
    patchIndexOffsets(patched, index->end() - index->offset, delta);
    copyRenumbered(s, index->end(), s.end, shift, out);
}

} // namespace

uint32_t substreamEnd(const RecordStream& stream, uint32_t bof) {
    int depth = 0;
    for (uint32_t pos = bof; pos < stream.size();) {
        const Record r = stream.at(pos);
        if (isBof(r.type))
            ++depth;
        else if (r.type == rt::Eof && --depth == 0)
            return r.end();
        pos = r.end();
    }
    return stream.size(); // a substream without its EOF runs to the end of the stream
}

void rewriteSheet(const SheetSource& s, const SheetEdits* edits, uint16_t defaultXf,
                  const FormulaShifter& shift, StreamPieces& out) {
    static const SheetEdits none;
    if ((!edits || edits->empty()) && (!shift.active() || !s.cells)) {
        copySheet(s, shift, out);
        return;
    }
    if (!edits)
        edits = &none;
    const RecordStream& stream = *s.stream;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(stream.bytes().constData());
    Scan scan = scanSheet(s);

    // Row blocks, each closed by its DBCELL.
    std::vector<Block> blocks;
    if (scan.hasRegion) {
        Block current;
        current.begin = scan.regionBegin;
        for (size_t i = 0; i < scan.entries.size(); ++i) {
            const Entry& e = scan.entries[i];
            if (e.type == rt::Row || isCell(e.type)) {
                current.lo = std::min<int>(current.lo, e.row);
                current.hi = std::max<int>(current.hi, e.row);
            }
            if (e.type == rt::DbCell || i + 1 == scan.entries.size()) {
                current.endEntry = i + 1;
                current.end = e.end;
                if (e.type == rt::DbCell)
                    current.dbCell = e.offset;
                blocks.push_back(current);
                current = Block{};
                current.firstEntry = i + 1;
                current.begin = e.end;
            }
        }
    } else {
        // No cell table yet: it goes after DIMENSIONS (or INDEX, or BOF).
        const uint32_t at = scan.dimensions ? stream.at(*scan.dimensions).end()
                            : scan.index    ? stream.at(*scan.index).end()
                                            : stream.at(s.begin).end();
        scan.regionBegin = scan.regionEnd = at;
        Block empty;
        empty.begin = empty.end = at;
        blocks.push_back(empty);
    }

    const std::vector<book::Area>* ranges = &edits->deletionRanges;
    checkCellTableStaysOutside(s, scan, shift.rows(s.index), *ranges);

    // Which blocks the edits touch. Blocks out of row order are all rebuilt together.
    const Formulas formulas = findFormulas(s, scan, *edits, shift);
    bool ordered = true;
    for (size_t b = 1; b < blocks.size(); ++b)
        if (blocks[b].lo <= blocks[b - 1].hi || blocks[b].hi < 0 || blocks[0].hi < 0)
            ordered = false;
    // Formulas to rewrite may sit in any block: then the whole cell table is rebuilt.
    const int firstDeleted = shift.rows(s.index).firstDeleted();
    for (Block& b : blocks)
        b.dirty = !ordered || b.hi >= firstDeleted || formulas.rewriteAll;
    for (const auto& [cell, edit] : edits->cells) {
        const int row = cell.first;
        size_t target = 0;
        for (size_t b = 0; b < blocks.size() && blocks[b].lo <= row; ++b)
            target = b; // the block holding the row, or the one before the gap it falls into
        blocks[target].dirty = true;
    }

    // Rebuild each run of dirty blocks.
    struct Run {
        size_t firstBlock, endBlock;
        ByteBuffer bytes;
        std::vector<size_t> dbCells;
        std::vector<std::pair<uint32_t, uint32_t>> loose; // records among its cells that are no cells
    };
    std::vector<Run> runs;
    CellRange cells;
    for (size_t b = 0; b < blocks.size();) {
        if (!blocks[b].dirty) {
            for (size_t i = blocks[b].firstEntry; i < blocks[b].endEntry; ++i) {
                const Entry& e = scan.entries[i];
                if (isCell(e.type))
                    cells.add(e.row, e.colFirst, e.colLast);
            }
            ++b;
            continue;
        }
        Run run{b, b, {}, {}, {}};
        while (run.endBlock < blocks.size() && blocks[run.endBlock].dirty)
            ++run.endBlock;
        const int start = run.firstBlock == 0 ? 0 : blocks[run.firstBlock - 1].hi + 1;
        const int end = run.endBlock == blocks.size() ? INT_MAX : blocks[run.endBlock].lo;
        const std::span<const Entry> entries(scan.entries.data() + blocks[run.firstBlock].firstEntry,
                                             blocks[run.endBlock - 1].endEntry -
                                                 blocks[run.firstBlock].firstEntry);
        CellRange runCells;
        run.dbCells =
            rebuildRun(s, formulas, defaultXf, entries, *edits, start, end, run.bytes, runCells, run.loose);
        cells.add(runCells);
        b = run.endBlock;
        runs.push_back(std::move(run));
    }
    size_t blockCount = 0;
    for (const Block& b : blocks)
        blockCount += (!b.dirty && b.dbCell) ? 1 : 0;
    for (const Run& r : runs)
        blockCount += r.dbCells.size();
    const bool hasCells = cells.rowHi >= 0;
    const uint32_t firstRow = hasCells ? uint32_t(cells.rowLo) : 0;
    const uint32_t lastRowPlus1 = hasCells ? uint32_t(cells.rowHi + 1) : 0;

    // Records before the cell table, with INDEX and DIMENSIONS replaced.
    uint8_t* index = nullptr;
    std::optional<uint32_t> newDefColWidth;
    uint32_t copied = stream.at(s.begin).end();
    out.reference(data + s.begin, copied - s.begin);
    // Records before the cell table name rows too (page breaks): they are renumbered as those after it.
    auto copyUpTo = [&](uint32_t offset) {
        if (scan.defColWidth && *scan.defColWidth >= copied && *scan.defColWidth < offset) {
            copyRenumbered(s, copied, *scan.defColWidth, shift, out, ranges);
            newDefColWidth = uint32_t(out.size());
            copied = *scan.defColWidth;
        }
        copyRenumbered(s, copied, offset, shift, out, ranges);
        copied = offset;
    };
    std::vector<uint32_t> special;
    if (scan.index)
        special.push_back(*scan.index);
    if (scan.dimensions)
        special.push_back(*scan.dimensions);
    std::sort(special.begin(), special.end());
    for (uint32_t at : special) {
        if (at >= scan.regionBegin)
            break;
        copyUpTo(at);
        ByteBuffer replacement;
        if (scan.index && at == *scan.index) {
            if (blockCount > (kMaxRecordData - 16) / 4)
                corrupt(s, at, QStringLiteral("the sheet has too many row blocks for its INDEX record"));
            indexRecord(replacement, firstRow, lastRowPlus1, 0, blockCount);
            index = out.own(std::move(replacement.vector()));
        } else {
            const uint16_t colFirst = hasCells ? uint16_t(cells.colLo) : 0;
            const uint16_t colLast = hasCells ? uint16_t(std::min(cells.colHi + 1, 0xFFFF)) : 0;
            dimensionsRecord(replacement, firstRow, lastRowPlus1, colFirst, colLast);
            out.own(std::move(replacement.vector()));
        }
        copied = stream.at(at).end();
    }
    copyUpTo(scan.regionBegin);

    // The cell table: untouched blocks by reference, rebuilt runs from their buffers.
    std::vector<uint32_t> dbCellPositions;
    size_t nextRun = 0;
    for (size_t b = 0; b < blocks.size();) {
        if (nextRun < runs.size() && runs[nextRun].firstBlock == b) {
            Run& run = runs[nextRun++];
            const uint64_t start = out.size();
            for (size_t offset : run.dbCells)
                dbCellPositions.push_back(uint32_t(start + offset));
            out.own(std::move(run.bytes.vector()));
            for (const auto& [from, to] : run.loose)
                copyRenumbered(s, from, to, shift, out, ranges);
            b = run.endBlock;
            continue;
        }
        const Block& block = blocks[b++];
        if (block.dbCell)
            dbCellPositions.push_back(uint32_t(out.size() + (*block.dbCell - block.begin)));
        out.reference(data + block.begin, block.end - block.begin);
    }
    copied = scan.regionEnd;
    if (scan.defColWidth && *scan.defColWidth >= copied)
        copyUpTo(stream.at(*scan.defColWidth).end());
    copyRenumbered(s, copied, s.end, shift, out, ranges);

    if (index) {
        set32(index + 4 + 12, newDefColWidth.value_or(0));
        for (size_t i = 0; i < dbCellPositions.size(); ++i)
            set32(index + 4 + 16 + 4 * i, dbCellPositions[i]);
    }
}

} // namespace xls::writer
