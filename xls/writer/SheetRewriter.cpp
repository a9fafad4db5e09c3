#include "xls/writer/SheetRewriter.h"

#include "book/Error.h"
#include "xls/RecordTypes.h"
#include "xls/writer/ByteBuffer.h"
#include "xls/writer/CellRecords.h"
#include "xls/writer/CellTable.h"
#include "xls/writer/RecordViews.h"
#include "xls/writer/RowRecords.h"
#include "xls/writer/SheetScan.h"

#include <algorithm>
#include <climits>
#include <optional>

namespace xls::writer {
namespace {

using records::kHeader;

// A row block of the cell table as read: its entries in the scan and its bytes in the stream.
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
        } else if (e.type == rt::Row && e.end - e.offset >= kHeader + records::Row<uint8_t>::kSize) {
            // What a row shows without cells: the rows of the range take theirs along; rows below it must
            // keep theirs.
            const bool shaped = records::Row(data + e.offset + kHeader).showsWithoutCells();
            const bool below = std::any_of(ranges.begin(), ranges.end(),
                                           [&](const book::Area& a) { return e.row > a.lastRow; });
            if (shaped && below)
                book::checkNothingOutsideMoves(map, ranges, {e.row, 0, e.row, 0xFF}, s.name,
                                               QStringLiteral("the height or format of row"),
                                               QString::number(e.row + 1));
        }
    }
}

// The stream positions an INDEX holds (of DEFCOLWIDTH and of each DBCELL), moved by `delta`; 0 stays 0.
void patchIndexOffsets(uint8_t* body, size_t size, int64_t delta) {
    const records::Index index(body);
    const auto moved = [delta](uint32_t at) { return at == 0 ? 0 : uint32_t(int64_t(at) + delta); };
    if (size < records::Index<uint8_t>::kSize)
        return;
    index.setDefColWidthAt(moved(index.defColWidthAt()));
    for (size_t i = 0; i < records::Index<uint8_t>::dbCellCount(size); ++i)
        index.setDbCellAt(i, moved(index.dbCellAt(i)));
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
    patchIndexOffsets(patched + kHeader, index->body.size(), delta);
    copyRenumbered(s, index->end(), s.end, shift, out);
}

// The row blocks of the cell table, each closed by its DBCELL. A sheet without a cell table gets one empty
// block where it goes: after DIMENSIONS (or INDEX, or BOF).
std::vector<Block> rowBlocks(const SheetSource& s, Scan& scan) {
    std::vector<Block> blocks;
    if (!scan.hasRegion) {
        const RecordStream& stream = *s.stream;
        const uint32_t at = scan.dimensions ? stream.at(*scan.dimensions).end()
                            : scan.index    ? stream.at(*scan.index).end()
                                            : stream.at(s.begin).end();
        scan.regionBegin = scan.regionEnd = at;
        Block empty;
        empty.begin = empty.end = at;
        blocks.push_back(empty);
        return blocks;
    }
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
    return blocks;
}

// Marks the blocks to rebuild: those holding an edited cell (or the gap it falls into), those with rows at
// or after the first deleted one, and all of them when they are out of row order or a formula anywhere is
// rewritten.
void markDirty(std::vector<Block>& blocks, const SheetEdits& edits, const Formulas& formulas,
               int firstDeleted) {
    bool ordered = true;
    for (size_t b = 1; b < blocks.size(); ++b)
        if (blocks[b].lo <= blocks[b - 1].hi || blocks[b].hi < 0 || blocks[0].hi < 0)
            ordered = false;
    for (Block& b : blocks)
        b.dirty = !ordered || b.hi >= firstDeleted || formulas.rewriteAll;
    for (const auto& [cell, edit] : edits.cells) {
        const int row = cell.first;
        size_t target = 0;
        for (size_t b = 0; b < blocks.size() && blocks[b].lo <= row; ++b)
            target = b; // the block holding the row, or the one before the gap it falls into
        blocks[target].dirty = true;
    }
}

// A run of consecutive dirty blocks, rebuilt.
struct Run {
    size_t firstBlock, endBlock;
    ByteBuffer bytes;
    std::vector<size_t> dbCells;                      // offsets of its DBCELL records in `bytes`
    std::vector<std::pair<uint32_t, uint32_t>> loose; // records among its cells that are no cells
};

// The rebuilt cell table: its runs, the cells of the whole table (kept blocks too), how many DBCELLs.
struct RebuiltTable {
    std::vector<Run> runs;
    CellRange cells;
    size_t blockCount = 0;
};

// The rows and columns the cells of a block as read cover.
CellRange cellsOf(const Scan& scan, const Block& block) {
    CellRange cells;
    for (size_t i = block.firstEntry; i < block.endEntry; ++i) {
        const Entry& e = scan.entries[i];
        if (isCell(e.type))
            cells.add(e.row, e.colFirst, e.colLast);
    }
    return cells;
}

// Rebuilds the run of dirty blocks that starts at block `b`.
Run rebuildRunAt(const SheetSource& s, const Scan& scan, const std::vector<Block>& blocks, size_t b,
                 const Formulas& formulas, const SheetEdits& edits, uint16_t defaultXf, CellRange& cells) {
    Run run{b, b, {}, {}, {}};
    while (run.endBlock < blocks.size() && blocks[run.endBlock].dirty)
        ++run.endBlock;
    const int start = run.firstBlock == 0 ? 0 : blocks[run.firstBlock - 1].hi + 1;
    const int end = run.endBlock == blocks.size() ? INT_MAX : blocks[run.endBlock].lo;
    const size_t first = blocks[run.firstBlock].firstEntry;
    const std::span<const Entry> entries(scan.entries.data() + first,
                                         blocks[run.endBlock - 1].endEntry - first);
    CellRange runCells;
    run.dbCells =
        rebuildRun(s, formulas, defaultXf, entries, edits, start, end, run.bytes, runCells, run.loose);
    cells.add(runCells);
    return run;
}

RebuiltTable rebuildDirtyBlocks(const SheetSource& s, const Scan& scan, const std::vector<Block>& blocks,
                             const Formulas& formulas, const SheetEdits& edits, uint16_t defaultXf) {
    RebuiltTable table;
    for (size_t b = 0; b < blocks.size();) {
        if (!blocks[b].dirty) {
            table.cells.add(cellsOf(scan, blocks[b]));
            table.blockCount += blocks[b].dbCell ? 1 : 0;
            ++b;
            continue;
        }
        table.runs.push_back(rebuildRunAt(s, scan, blocks, b, formulas, edits, defaultXf, table.cells));
        table.blockCount += table.runs.back().dbCells.size();
        b = table.runs.back().endBlock;
    }
    return table;
}

// Writes the edited sheet into the new stream in three stretches (the records before the cell table, the
// cell table, the records after it), then points INDEX at where DEFCOLWIDTH and the DBCELLs went.
class SheetAssembly {
public:
    SheetAssembly(const SheetSource& s, const Scan& scan, const FormulaShifter& shift,
                  const std::vector<book::Area>* ranges, StreamPieces& out)
        : s_(s)
        , scan_(scan)
        , shift_(shift)
        , ranges_(ranges)
        , out_(out)
        , data_(reinterpret_cast<const uint8_t*>(s.stream->bytes().constData())) {}

    // BOF and the records before the cell table, INDEX and DIMENSIONS written anew. Records before the cell
    // table name rows too (page breaks): they are renumbered as those after it.
    void head(const RebuiltTable& table) {
        copied_ = s_.stream->at(s_.begin).end();
        out_.reference(data_ + s_.begin, copied_ - s_.begin);
        std::vector<uint32_t> special;
        if (scan_.index)
            special.push_back(*scan_.index);
        if (scan_.dimensions)
            special.push_back(*scan_.dimensions);
        std::sort(special.begin(), special.end());
        for (uint32_t at : special) {
            if (at >= scan_.regionBegin)
                break;
            copyUpTo(at);
            if (scan_.index && at == *scan_.index)
                index(at, table);
            else
                dimensions(table.cells);
            copied_ = s_.stream->at(at).end();
        }
        copyUpTo(scan_.regionBegin);
    }

    // Untouched blocks by reference, rebuilt runs from their buffers (each followed by the records that
    // stood among its cells).
    void cellTable(const std::vector<Block>& blocks, std::vector<Run>& runs) {
        size_t nextRun = 0;
        for (size_t b = 0; b < blocks.size();) {
            if (nextRun < runs.size() && runs[nextRun].firstBlock == b) {
                Run& run = runs[nextRun++];
                const uint64_t start = out_.size();
                for (size_t offset : run.dbCells)
                    dbCells_.push_back(uint32_t(start + offset));
                out_.own(std::move(run.bytes.vector()));
                for (const auto& [from, to] : run.loose)
                    copyRenumbered(s_, from, to, shift_, out_, ranges_);
                b = run.endBlock;
                continue;
            }
            const Block& block = blocks[b++];
            if (block.dbCell)
                dbCells_.push_back(uint32_t(out_.size() + (*block.dbCell - block.begin)));
            out_.reference(data_ + block.begin, block.end - block.begin);
        }
    }

    void tail() {
        copied_ = scan_.regionEnd;
        if (scan_.defColWidth && *scan_.defColWidth >= copied_)
            copyUpTo(s_.stream->at(*scan_.defColWidth).end());
        copyRenumbered(s_, copied_, s_.end, shift_, out_, ranges_);
    }

    void patchIndex() const {
        if (!index_)
            return;
        const records::Index index(index_);
        index.setDefColWidthAt(newDefColWidth_.value_or(0));
        for (size_t i = 0; i < dbCells_.size(); ++i)
            index.setDbCellAt(i, dbCells_[i]);
    }

private:
    // Copies (renumbered) up to `offset`, noting where DEFCOLWIDTH lands in the new stream.
    void copyUpTo(uint32_t offset) {
        if (scan_.defColWidth && *scan_.defColWidth >= copied_ && *scan_.defColWidth < offset) {
            copyRenumbered(s_, copied_, *scan_.defColWidth, shift_, out_, ranges_);
            newDefColWidth_ = uint32_t(out_.size());
            copied_ = *scan_.defColWidth;
        }
        copyRenumbered(s_, copied_, offset, shift_, out_, ranges_);
        copied_ = offset;
    }

    void index(uint32_t at, const RebuiltTable& table) {
        if (table.blockCount > (kMaxRecordData - records::Index<uint8_t>::kSize) / 4)
            corrupt(s_, at, QStringLiteral("the sheet has too many row blocks for its INDEX record"));
        ByteBuffer replacement;
        indexRecord(replacement, firstRow(table.cells), lastRowPlus1(table.cells), 0, table.blockCount);
        index_ = out_.own(std::move(replacement.vector())) + records::kHeader;
    }

    void dimensions(const CellRange& cells) {
        const bool hasCells = cells.rowHi >= 0;
        const uint16_t colFirst = hasCells ? uint16_t(cells.colLo) : 0;
        const uint16_t colLast = hasCells ? uint16_t(std::min(cells.colHi + 1, 0xFFFF)) : 0;
        ByteBuffer replacement;
        dimensionsRecord(replacement, firstRow(cells), lastRowPlus1(cells), colFirst, colLast);
        out_.own(std::move(replacement.vector()));
    }

    static uint32_t firstRow(const CellRange& cells) { return cells.rowHi >= 0 ? uint32_t(cells.rowLo) : 0; }
    static uint32_t lastRowPlus1(const CellRange& cells) {
        return cells.rowHi >= 0 ? uint32_t(cells.rowHi + 1) : 0;
    }

    const SheetSource& s_;
    const Scan& scan_;
    const FormulaShifter& shift_;
    const std::vector<book::Area>* ranges_;
    StreamPieces& out_;
    const uint8_t* data_;
    uint32_t copied_ = 0;                    // the source is written out up to here
    std::optional<uint32_t> newDefColWidth_; // where DEFCOLWIDTH went, when before the cell table
    uint8_t* index_ = nullptr;               // the body of the new INDEX
    std::vector<uint32_t> dbCells_;          // where each DBCELL went, in order
};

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
    Scan scan = scanSheet(s);
    std::vector<Block> blocks = rowBlocks(s, scan);
    const std::vector<book::Area>* ranges = &edits->deletionRanges;
    checkCellTableStaysOutside(s, scan, shift.rows(s.index), *ranges);
    const Formulas formulas = findFormulas(s, scan, *edits, shift);
    markDirty(blocks, *edits, formulas, shift.rows(s.index).firstDeleted());
    RebuiltTable table = rebuildDirtyBlocks(s, scan, blocks, formulas, *edits, defaultXf);

    SheetAssembly assembly(s, scan, shift, ranges, out);
    assembly.head(table);
    assembly.cellTable(blocks, table.runs);
    assembly.tail();
    assembly.patchIndex();
}

} // namespace xls::writer
