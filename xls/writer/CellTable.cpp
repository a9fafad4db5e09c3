/*
 * Rebuilds stretches of a sheet's cell table after row deletions and cell edits, leaving the
 * source stream as it is. findFormulas() comes first: it lists the shared formulas, arrays and
 * data tables, refuses changes that would split an array or table, and decides which shared
 * formulas are written out. rebuildRun() then feeds the scanned entries of a run to a RunBuilder,
 * which groups them into units by cell, renumbers and edits those units, and writes them in blocks
 * with their ROW and DBCELL records. Unchanged units are copied from the source bytes; changed
 * ones live in an arena.
 */
#include "xls/writer/CellTable.h"

#include "xls/RecordTypes.h"
#include "xls/writer/CellRecords.h"
#include "xls/writer/RecordViews.h"
#include "xls/writer/RowBlock.h"
#include "xls/writer/RowRecords.h"

#include <algorithm>
#include <climits>
#include <optional>

namespace xls::writer {
namespace {

using records::kHeader;

QString rangeName(const Anchored& a) {
    return cellName(a.rowFirst, a.colFirst) + QLatin1Char(':') + cellName(a.rowLast, a.colLast);
}

// The parsed formula of a SHRFMLA record; throws Corrupt when the record is shorter than it says.
std::span<const uint8_t> sharedFormulaTokens(const SheetSource& s, const Record& r) {
    using View = records::SharedFormula<const uint8_t>;
    // The token length is read only from a body that holds the fixed fields; for a shorter one it
    // counts as 0 and the check below decides.
    const size_t cce = r.body.size() >= View::kSize ? View(r.body.data()).tokenSize() : 0;
    if (r.body.size() < View::kTokensAt + cce)
        corrupt(s, r.offset, QStringLiteral("a shared formula record is too short"));
    return r.body.subspan(View::kTokensAt, cce);
}

// A cell record, single or MULRK/MULBLANK, together with the records attached right behind it, so
// that they are moved, edited and dropped as one piece. Units hold offsets, not pointers, because
// the arena they may lie in grows.
struct Unit {
    // The row after the deletions; negative once the unit is deleted, replaced by an edit or taken
    // out of the list.
    int row;
    // Both inclusive; kNoColumn for attached records that did not directly follow a unit, which
    // take no part in edits or column bounds.
    uint16_t colFirst, colLast;
    // Order of arrival, the tie-breaker in sortUnits() for units at the same row and column.
    uint32_t seq;
    uint32_t offset; // in the source stream or, when owned, in the arena
    uint32_t size;
    bool owned;
    int originalRow;
    bool formula = false; // holds a FORMULA, SHRFMLA, ARRAY or TABLE record
};

struct RowRecord {
    int row;
    uint32_t offset;
    uint32_t size;
    int originalRow;
};

// Rebuilds a run of consecutive dirty blocks: rows moved by deletions, cells replaced by edits.
class RunBuilder {
public:
    // Keeps references to the sheet and the formulas and a raw pointer into the stream's bytes, so
    // these must outlive the builder and the stream must not change meanwhile.
    RunBuilder(const SheetSource& s, const Formulas& formulas, uint16_t defaultXf)
        : s_(s)
        , formulas_(formulas)
        , map_(formulas.shift->rows(s.index))
        , defaultXf_(defaultXf)
        , source_(reinterpret_cast<const uint8_t*>(s.stream->bytes().constData())) {}

    // Entries must come in stream order: where a record without a cell of its own belongs is told
    // from the entries before it.
    void take(const Entry& e) {
        // Compared and updated before any return, so `follows` means directly adjacent in the
        // stream whatever came before, even a DBCELL. Those are dropped here because write() makes
        // new ones.
        const bool follows = lastEnd_ == e.offset;
        lastEnd_ = e.end;
        if (e.type == rt::DbCell)
            return;
        if (e.type == rt::Row) {
            rows_.push_back({map_.row(e.row), e.offset, e.end - e.offset, e.row});
            lastRow_ = e.row;
            lastLoose_ = false;
            return;
        }
        const bool formula =
            e.type == rt::Formula || e.type == rt::ShrFmla || e.type == rt::Array || e.type == rt::Table;
        if (isCell(e.type)) {
            units_.push_back({map_.row(e.row), e.colFirst, e.colLast, seq_++, e.offset, e.end - e.offset,
                              false, e.row, formula});
            lastRow_ = e.row;
            lastLoose_ = false;
            return;
        }
        // Any other record placed among the cells (a hyperlink, a note, an embedded chart) is no part of the
        // cell before it: it must survive that cell's edit, and its own rows are renumbered with the
        // records outside the cell table. A CONTINUE goes with the record it continues.
        if (!isAttached(e.type) || (e.type == rt::Continue && lastLoose_ && follows)) {
            if (!loose_.empty() && loose_.back().second == e.offset)
                loose_.back().second = e.end;
            else
                loose_.emplace_back(e.offset, e.end);
            lastLoose_ = true;
            return;
        }
        lastLoose_ = false;
        if (!units_.empty()) {
            Unit& prev = units_.back();
            // Only a unit that ends exactly where this record starts can take it in, as a unit is
            // a single stretch of bytes. A FORMULA and the SHRFMLA right behind it thus become one
            // unit.
            if (!prev.owned && prev.offset + prev.size == e.offset) {
                prev.size = e.end - prev.offset;
                prev.formula = prev.formula || formula;
                return;
            }
        }
        // Without such a neighbour the record becomes a unit of its own in the last row seen, with
        // no columns, so it still follows that row when rows move.
        units_.push_back({map_.row(lastRow_), kNoColumn, kNoColumn, seq_++, e.offset, e.end - e.offset, false,
                          lastRow_, formula});
    }

    // The records taken that are not part of the cell table, as [begin, end) stream ranges in their order.
    const std::vector<std::pair<uint32_t, uint32_t>>& loose() const { return loose_; }

    // Applies deletions first and edits second, since the edits are keyed by the row numbers left
    // after the deletions. `end` is exclusive, and only edits in rows from `start` up to it are
    // used.
    void apply(const SheetEdits& edits, int start, int end) {
        std::vector<Unit> kept;
        kept.reserve(units_.size());
        for (Unit& u : units_)
            if (u.row >= 0)
                kept.push_back(u);
        units_.swap(kept);
        // A unit that keeps its row and has no formula to rewrite goes on pointing at the source
        // bytes. The others are copied to the arena before the edits, so that editCell() splits
        // records already renumbered.
        for (Unit& u : units_)
            if (!u.owned && (u.row != u.originalRow || (formulas_.rewriteAll && u.formula)))
                rewriteUnit(u);
        std::erase_if(rows_, [](const RowRecord& r) { return r.row < 0; });
        sortUnits();

        std::vector<Unit> added;
        auto it = edits.cells.lower_bound({start, INT_MIN});
        while (it != edits.cells.end() && it->first.first < end) {
            const int row = it->first.first;
            // The row's cells, taken out of the sorted list and edited on their own.
            std::vector<Unit> rowUnits;
            // The binary search holds although earlier rows were marked -1 in place: edits come in
            // ascending rows, and -1 compares below the next row just as the old number did.
            auto lo = std::lower_bound(units_.begin(), units_.end(), row,
                                       [](const Unit& u, int r) { return u.row < r; });
            for (auto u = lo; u != units_.end() && u->row == row; ++u) {
                rowUnits.push_back(*u);
                u->row = -1;
            }
            for (; it != edits.cells.end() && it->first.first == row; ++it)
                editCell(rowUnits, row, it->first.second, it->second);
            for (const Unit& u : rowUnits)
                if (u.row >= 0)
                    added.push_back(u);
        }
        std::erase_if(units_, [](const Unit& u) { return u.row < 0; });
        units_.insert(units_.end(), added.begin(), added.end());
        sortUnits();
        std::sort(rows_.begin(), rows_.end(),
                  [](const RowRecord& a, const RowRecord& b) { return a.row < b.row; });
    }

    // Writes ROW, cell and DBCELL records; returns the DBCELL offsets within `out`.
    std::vector<size_t> write(ByteBuffer& out, CellRange& range) {
        struct OutRow {
            int row;
            int rowRecord; // index in rows_, or -1
            size_t unitBegin, unitEnd;
        };
        std::vector<OutRow> outRows;
        size_t u = 0, r = 0;
        while (u < units_.size() || r < rows_.size()) {
            const int row = std::min(u < units_.size() ? units_[u].row : INT_MAX,
                                     r < rows_.size() ? rows_[r].row : INT_MAX);
            OutRow o{row, -1, u, u};
            if (r < rows_.size() && rows_[r].row == row)
                o.rowRecord = int(r);
            while (r < rows_.size() && rows_[r].row == row)
                ++r; // a duplicated ROW record keeps only its first
            while (u < units_.size() && units_[u].row == row)
                ++u;
            o.unitEnd = u;
            outRows.push_back(o);
        }
        std::vector<size_t> dbCells;
        // Blocks count the rows present, not row numbers: 70 rows give blocks of 32, 32 and 6,
        // whatever gaps lie between them.
        for (size_t b = 0; b < outRows.size(); b += kRowsPerBlock) {
            const size_t count = std::min(kRowsPerBlock, outRows.size() - b);
            dbCells.push_back(writeRowBlock(
                out, count,
                [&](size_t i) {
                    const OutRow& o = outRows[b + i];
                    // Column bounds come from the units themselves, so a cell added by an edit
                    // widens them; a colHi of -1 means the row has no cell.
                    int colLo = INT_MAX, colHi = -1;
                    for (size_t k = o.unitBegin; k < o.unitEnd; ++k)
                        if (units_[k].colFirst != kNoColumn) {
                            colLo = std::min<int>(colLo, units_[k].colFirst);
                            colHi = std::max<int>(colHi, units_[k].colLast);
                        }
                    if (colHi >= 0)
                        range.add(o.row, colLo, colHi);
                    if (o.rowRecord < 0) {
                        defaultRowRecord(out, uint16_t(o.row), uint16_t(colHi >= 0 ? colLo : 0),
                                         uint16_t(colHi >= 0 ? colHi + 1 : 0));
                        return;
                    }
                    const RowRecord& rec = rows_[size_t(o.rowRecord)];
                    // The copy is patched in `out`, which keeps the rest of the record, such as
                    // height and format. The last column is stored plus one: cells in B to D (1 to
                    // 3) give 1 and 4. A row without cells keeps the columns it had.
                    const size_t at = out.size();
                    out.append(source_ + rec.offset, rec.size); // of at least Row::kSize (SheetScan)
                    const records::Row row(out.data() + at + kHeader);
                    row.setRow(uint16_t(o.row));
                    if (colHi >= 0)
                        row.setColumns(uint16_t(colLo), uint16_t(colHi + 1));
                },
                [&](size_t i) {
                    const OutRow& o = outRows[b + i];
                    for (size_t k = o.unitBegin; k < o.unitEnd; ++k)
                        out.append(bytes(units_[k]), units_[k].size);
                }));
        }
        return dbCells;
    }

private:
    const uint8_t* bytes(const Unit& u) const {
        return u.owned ? arena_.data() + u.offset : source_ + u.offset;
    }

    void sortUnits() {
        std::sort(units_.begin(), units_.end(), [](const Unit& a, const Unit& b) {
            return a.row != b.row             ? a.row < b.row
                   : a.colFirst != b.colFirst ? a.colFirst < b.colFirst
                                              : a.seq < b.seq;
        });
    }

    // Copies a unit whose row changed or whose formulas are rewritten: the new row in its records, formula
    // references renumbered, shared formulas written out where they are expanded.
    void rewriteUnit(Unit& u) {
        const uint8_t* p = source_ + u.offset;
        const uint32_t at = uint32_t(arena_.size());
        for (uint32_t pos = 0; pos < u.size;) {
            const records::Header header(p + pos);
            if (u.size - pos < kHeader || u.size - pos - kHeader < header.bodySize()) {
                arena_.append(p + pos, u.size - pos);
                break;
            }
            const uint16_t t = header.type();
            const uint16_t len = header.bodySize();
            const uint32_t offset = u.offset + pos;
            pos += kHeader + len;
            if (t == rt::Formula) {
                formula(u, source_ + offset + kHeader, len);
                continue;
            }
            const Anchored* a = nullptr;
            if (const auto it = formulas_.byRecord.find(offset); it != formulas_.byRecord.end())
                a = &formulas_.anchored[it->second];
            if (a && a->expand)
                continue; // written out into its cells
            const size_t start = arena_.size();
            arena_.append(source_ + offset, kHeader + len);
            uint8_t* body = arena_.data() + start + kHeader;
            if (isCell(t) && len >= 2)
                records::Cell(body).setRow(uint16_t(u.row));
            if ((t == rt::ShrFmla || t == rt::Array || t == rt::Table) && len >= 4) {
                const records::RefU range(body);
                range.setRows(uint16_t(std::max(0, map_.first(range.rowFirst()))),
                              uint16_t(std::max(0, map_.last(range.rowLast()))));
            }
            if (t != rt::Array || len < records::ArrayFormula<uint8_t>::kSize)
                continue;
            const records::ArrayFormula array(body);
            // The token length is checked against the body before anything is renumbered in place.
            // Changed tokens make the cached value stale, hence the recalculation flag.
            if (records::ArrayFormula<uint8_t>::kSize + array.tokenSize() <= len &&
                formulas_.shift->renumber(array.tokens(), FormulaKind::Cell, s_.index,
                                          where(u.originalRow, array.range().colFirst())))
                array.markAlwaysCalc();
        }
        // Set last, because the loop above reads the source through the old offset and size.
        u.offset = at;
        u.size = uint32_t(arena_.size() - at);
        u.owned = true;
    }

    QString where(int row, int col) const {
        return QStringLiteral("the formula of cell %1 on sheet \u201C%2\u201D")
            .arg(cellName(row, col), s_.name);
    }

    // One FORMULA record (its body at `body`, in the source) into the arena.
    void formula(const Unit& u, const uint8_t* body, uint16_t len) {
        using View = records::Formula<uint8_t>;
        const records::Formula source(body);
        const int col = source.col();
        const QString at = where(u.originalRow, col);
        // A cell in a shared formula or array holds only a pointer to the anchor cell, given in
        // source rows, which is how `formulas_` is keyed.
        const Anchored* shared = source.refersToSharedOrArray()
                                     ? formulas_.at(source.anchorRow(), source.anchorCol())
                                     : nullptr;
        if (shared && shared->type == rt::ShrFmla && shared->expand) {
            const Record r = s_.stream->at(shared->offset);
            const std::span<const uint8_t> sharedTokens = sharedFormulaTokens(s_, r);
            // Expansion uses the source row, as relative references count from where the cell
            // stood; renumber() then maps the result to the rows after the deletions. Swapped, the
            // relative parts would count from the wrong cell.
            std::vector<uint8_t> tokens = expandSharedFormula(sharedTokens, u.originalRow, col, at);
            const bool changed = formulas_.shift->renumber(tokens, FormulaKind::Cell, s_.index, at);
            const auto extra =
                r.body.subspan(records::SharedFormula<uint8_t>::kTokensAt + sharedTokens.size());
            // One record has to hold it all: with the 22 bytes a FORMULA has before its tokens,
            // 8202 of the 8224 remain for tokens and `extra`.
            const size_t size = View::kTokensAt + tokens.size() + extra.size();
            if (size > kMaxRecordData)
                throw book::UnsafeEdit(
                    at + QStringLiteral(" is too long to be written out of its shared formula"));
            const size_t start = arena_.size();
            arena_.u16(rt::Formula);
            arena_.u16(uint16_t(size));
            arena_.append(body, View::kTokenSizeAt);
            arena_.u16(uint16_t(tokens.size()));
            arena_.append(tokens.data(), tokens.size());
            arena_.append(extra);
            const records::Formula written(arena_.data() + start + kHeader);
            written.setRow(uint16_t(u.row));
            // The formula stands alone now, so the shared flag must go. Changed references ask for
            // a recalculation, while a mere expansion keeps the cached result.
            written.setFlags(
                uint16_t((written.flags() & ~View::kShared) | (changed ? View::kAlwaysCalc : 0)));
            return;
        }
        const size_t start = arena_.size();
        arena_.append(body - kHeader, kHeader + size_t(len));
        const records::Formula written(arena_.data() + start + kHeader);
        written.setRow(uint16_t(u.row));
        // The tokens are then just a pointer to another cell: its row is mapped, and there are no
        // references to renumber.
        if (source.refersToAnchor()) {
            // The first cell of the array, table or shared formula.
            const int anchor = map_.row(written.anchorRow());
            if (anchor >= 0)
                written.setAnchorRow(uint16_t(anchor));
        } else if (formulas_.shift->renumber(written.tokens(), FormulaKind::Cell, s_.index, at)) {
            written.markAlwaysCalc();
        }
    }

    // A MULRK or MULBLANK has an XF for each column, other cell records a single one. The unit
    // must start with its cell record, so not be one with kNoColumn.
    uint16_t xfAt(const Unit& u, int col) const {
        const uint8_t* p = bytes(u);
        const records::Header header(p);
        if (isMulti(header.type()))
            return records::MulCells(p + kHeader, header.bodySize(), header.type() == rt::MulRk).xf(col);
        return records::Cell(p + kHeader).xf();
    }

    // The part [from, to] of a MULRK or MULBLANK as its own record (RK or BLANK when one column).
    Unit part(const Unit& u, int from, int to) {
        std::vector<uint8_t> copy(bytes(u), bytes(u) + u.size); // the arena grows below
        const records::Header header(copy.data());
        const bool rk = header.type() == rt::MulRk;
        const records::MulCells cells(copy.data() + kHeader, header.bodySize(), rk);
        const uint32_t at = uint32_t(arena_.size());
        if (from == to) {
            if (rk)
                rkRecord(arena_, uint16_t(u.row), uint16_t(from), cells.xf(from), cells.rk(from));
            else
                blankRecord(arena_, uint16_t(u.row), uint16_t(from), cells.xf(from));
        } else {
            const size_t n = size_t(to - from + 1);
            const size_t width = cells.itemWidth();
            arena_.u16(rk ? rt::MulRk : rt::MulBlank);
            // Row, first and last column take 6 bytes around the items: a MULBLANK over three
            // columns, at 2 bytes each, is 6 + 2 * 3 = 12 bytes long.
            arena_.u16(uint16_t(6 + width * n));
            arena_.u16(uint16_t(u.row));
            arena_.u16(uint16_t(from));
            arena_.append(cells.item(from), width * n);
            arena_.u16(uint16_t(to));
        }
        return {u.row, uint16_t(from), uint16_t(to), u.seq, at, uint32_t(arena_.size() - at),
                true,  u.row,          false};
    }

    // Takes each cell that covers the column out of the row and appends the new one, if any. Parts
    // of a MULRK or MULBLANK on either side survive: an edit at C in a MULRK over B to E leaves B
    // as an RK and D to E as a MULRK. Records attached to a replaced single cell go with it.
    void editCell(std::vector<Unit>& rowUnits, int row, int col, const CellEdit& edit) {
        std::optional<uint16_t> oldXf;
        // Collected apart, because adding to `rowUnits` inside the loop over it could invalidate
        // the loop's iterators.
        std::vector<Unit> pieces;
        for (Unit& u : rowUnits) {
            if (u.row < 0 || u.colFirst == kNoColumn || col < u.colFirst || col > u.colLast)
                continue;
            oldXf = xfAt(u, col);
            if (u.colFirst != u.colLast) {
                if (col > u.colFirst)
                    pieces.push_back(part(u, u.colFirst, col - 1));
                if (col < u.colLast)
                    pieces.push_back(part(u, col + 1, u.colLast));
            }
            u.row = -1;
        }
        rowUnits.insert(rowUnits.end(), pieces.begin(), pieces.end());
        // A cleared cell keeps its format as a blank; where there was no cell there is nothing to keep.
        if (edit.kind == CellEdit::Kind::Clear && !oldXf)
            return;
        // The edit's own format wins, then that of the cell it replaces, then the default.
        const uint16_t xf = edit.xf ? *edit.xf : oldXf ? *oldXf : defaultXf_;
        const uint32_t at = uint32_t(arena_.size());
        switch (edit.kind) {
        case CellEdit::Kind::Number:
            numberRecord(arena_, uint16_t(row), uint16_t(col), xf, edit.number);
            break;
        case CellEdit::Kind::Text:
            labelSstRecord(arena_, uint16_t(row), uint16_t(col), xf, edit.sstIndex);
            break;
        case CellEdit::Kind::Boolean:
            booleanRecord(arena_, uint16_t(row), uint16_t(col), xf, edit.number != 0);
            break;
        case CellEdit::Kind::Clear:
            blankRecord(arena_, uint16_t(row), uint16_t(col), xf);
            break;
        }
        rowUnits.push_back(
            {row, uint16_t(col), uint16_t(col), seq_++, at, uint32_t(arena_.size() - at), true, row, false});
    }

    const SheetSource& s_;
    const Formulas& formulas_;
    const book::RowMap& map_;
    uint16_t defaultXf_;
    const uint8_t* source_;
    // Records rewritten, split or newly made; it only grows, so the offsets in units stay valid.
    ByteBuffer arena_;
    std::vector<Unit> units_;
    std::vector<RowRecord> rows_;
    uint32_t seq_ = 0;
    int lastRow_ = 0;
    uint32_t lastEnd_ = 0;
    // Tells a CONTINUE whether the record it continues went to `loose_`.
    bool lastLoose_ = false;
    std::vector<std::pair<uint32_t, uint32_t>> loose_;
};

} // namespace

// Walks the scan in stream order, so that the last cell seen is the one that holds a SHRFMLA,
// ARRAY or TABLE record. Throws UnsafeEdit when an array or data table would be changed in part.
Formulas findFormulas(const SheetSource& s, const Scan& scan, const SheetEdits& edits,
                      const FormulaShifter& shift) {
    Formulas f;
    f.shift = &shift;
    const book::RowMap& map = shift.rows(s.index);
    int row = -1, col = -1;
    for (const Entry& e : scan.entries) {
        if (isCell(e.type)) {
            row = e.row;
            col = e.colFirst;
            continue;
        }
        if (e.type != rt::ShrFmla && e.type != rt::Array && e.type != rt::Table)
            continue;
        const Record r = s.stream->at(e.offset);
        if (r.body.size() < records::RefU<uint8_t>::kSize || row < 0)
            corrupt(s, e.offset,
                    QStringLiteral("a %1 record is too short or has no cell").arg(rt::describe(r.type)));
        const records::RefU range(r.body.data());
        Anchored a{e.type, e.offset, range.rowFirst(), range.rowLast(), range.colFirst(), range.colLast()};
        const QString what = e.type == rt::ShrFmla ? QStringLiteral("shared formula")
                             : e.type == rt::Array ? QStringLiteral("array formula")
                                                   : QStringLiteral("data table");
        if (e.type == rt::ShrFmla) {
            // One set of tokens serves all cells of a shared formula, but a deletion can shift
            // their references differently, so such a formula is written out into its cells.
            a.expand = map.active() ||
                       shift.reaches(sharedFormulaTokens(s, r),
                                     QStringLiteral("the shared formula over %1 on sheet \u201C%2\u201D")
                                         .arg(rangeName(a), s.name));
        } else if (map.active()) {
            // An array keeps all its rows or loses all: of rows 4 to 6, deleting two is refused,
            // deleting three is not. A data table refuses any deletion that starts at or above its
            // last row.
            const int deleted = map.deletedIn(a.rowFirst, a.rowLast);
            if (e.type == rt::Table ? map.firstDeleted() <= a.rowLast
                                      : deleted > 0 && deleted < a.rowLast - a.rowFirst + 1)
                throw book::UnsafeEdit(
                    QStringLiteral("the delete would cut through the %1 over %2 on sheet \u201C%3\u201D, "
                                   "which can only be deleted whole")
                        .arg(what, rangeName(a), s.name));
        }
        if (e.type != rt::ShrFmla) {
            // In the row numbers the edits use: those after the deletions.
            const int first = map.first(a.rowFirst), last = map.last(a.rowLast);
            for (auto it = edits.cells.lower_bound({first, INT_MIN});
                 it != edits.cells.end() && it->first.first <= last; ++it)
                if (it->first.second >= a.colFirst && it->first.second <= a.colLast)
                    throw book::UnsafeEdit(
                        QStringLiteral("cell %1 of sheet \u201C%2\u201D is part of the %3 over %4, which "
                                       "is changed only as a whole")
                            .arg(cellName(it->first.first, it->first.second), s.name, what, rangeName(a)));
        } else if (!a.expand && edits.cells.count({row, col})) {
            // Expansion is already set when rows of this sheet are deleted, so here source rows
            // and edit rows are the same.
            a.expand = true; // its first cell is overwritten: the record that holds it goes with it
        }
        // One expanded formula is enough to have the formula units rewritten, since the cells that
        // point to it may lie anywhere in its range.
        f.rewriteAll = f.rewriteAll || a.expand;
        f.byFirstCell[{row, col}] = f.anchored.size();
        f.byRecord[e.offset] = f.anchored.size();
        f.anchored.push_back(a);
    }
    f.rewriteAll = f.rewriteAll || shift.active();
    return f;
}

// `start` and `end` bound the edited rows as in apply(). `loose` is overwritten with the ranges of
// the run that belong outside the cell table, while `out` and `range` are added to.
std::vector<size_t> rebuildRun(const SheetSource& s, const Formulas& formulas, uint16_t defaultXf,
                               std::span<const Entry> entries, const SheetEdits& edits, int start, int end,
                               ByteBuffer& out, CellRange& range,
                               std::vector<std::pair<uint32_t, uint32_t>>& loose) {
    RunBuilder builder(s, formulas, defaultXf);
    for (const Entry& e : entries)
        builder.take(e);
    builder.apply(edits, start, end);
    loose = builder.loose();
    return builder.write(out, range);
}

} // namespace xls::writer
