/*
 * Measures BIFF8 formula tokens and rewrites the row and column words inside them, for deleted
 * rows and for the cells of a shared formula. Every walk goes through forEachToken, which steps by
 * tokenSize and hands over the token number with its class folded away, so that it can be compared
 * with the ptg constants. renumber finds the row map of a 3-D reference through sheetOf3d and that
 * of a cell's plain reference through the host sheet. expandSharedFormula uses no row map: it
 * turns offsets into positions, in a copy.
 */
#include "xls/writer/FormulaShifter.h"

#include "xls/writer/ByteBuffer.h"

namespace xls::writer {
namespace {

// Token numbers without their class bits ([MS-XLS] 2.5.198).
namespace ptg {
constexpr uint8_t Exp = 0x01, Tbl = 0x02, Str = 0x17, Attr = 0x19;
constexpr uint8_t Array = 0x20, Name = 0x23, Ref = 0x24, Area = 0x25, MemArea = 0x26, RefErr = 0x2A,
                  AreaErr = 0x2B, RefN = 0x2C, AreaN = 0x2D, MemAreaN = 0x2E, MemNoMemN = 0x2F, NameX = 0x39,
                  Ref3d = 0x3A, Area3d = 0x3B, RefErr3d = 0x3C, AreaErr3d = 0x3D;
} // namespace ptg

// Both flags sit in the column word, the row's flag included, which leaves the row word all 16
// bits for rows 0 to 65535.
constexpr uint16_t kRowRelative = 0x8000;
constexpr uint16_t kColRelative = 0x4000;

} // namespace

// `at` must lie inside `rgce`: the token number is read before anything is checked.
size_t tokenSize(std::span<const uint8_t> rgce, size_t at) {
    const uint8_t id = rgce[at];
    // From 0x20 up, bits 5 and 6 hold the class; folding gives its three forms one number: 0x44
    // and 0x64 both become 0x24.
    const uint8_t base = id < 0x20 ? id : uint8_t((id & 0x1F) | 0x20);
    const size_t left = rgce.size() - at - 1;
    size_t body = 0;
    switch (base) {
    case ptg::Exp:
    case ptg::Tbl:
        body = 4;
        break;
    case ptg::Str:
        if (left < 2)
            return 0;
        // A count of 3 with two-byte characters gives a body of 2 + 3 * 2 = 8, so 9 with the token
        // number.
        body = 2 + size_t(rgce[at + 1]) * ((rgce[at + 2] & 0x01) ? 2 : 1);
        break;
    case ptg::Attr:
        if (left < 3)
            return 0;
        body = 3;
        // A count of 2 gives a body of 3 + 2 * 3 = 9. Left out of the size, the jump table would
        // be read as tokens.
        if (rgce[at + 1] & 0x04) // tAttrChoose: a jump table of count + 1 entries
            body += 2 * (size_t(get16(rgce.data() + at + 2)) + 1);
        break;
    case 0x1C: // Err
    case 0x1D: // Bool
        body = 1;
        break;
    case 0x1E: // Int
        body = 2;
        break;
    case 0x1F: // Num
        body = 8;
        break;
    case ptg::Array:
        body = 7;
        break;
    case 0x21: // Func
    case 0x29: // MemFunc
    case ptg::MemAreaN:
    case ptg::MemNoMemN:
        body = 2;
        break;
    case 0x22: // FuncVar
        body = 3;
        break;
    case ptg::Name:
    case ptg::Ref:
    case ptg::RefErr:
    case ptg::RefN:
        body = 4;
        break;
    case ptg::Area:
    case ptg::AreaErr:
    case ptg::AreaN:
        body = 8;
        break;
    case ptg::MemArea:
    case 0x27: // MemErr
    case 0x28: // MemNoMem
    case ptg::NameX:
    case ptg::Ref3d:
    case ptg::RefErr3d:
        body = 6;
        break;
    case ptg::Area3d:
    case ptg::AreaErr3d:
        body = 10;
        break;
    default:
        if (base >= 0x03 && base <= 0x16) // operators, parentheses, missing argument
            break;
        return 0; // PtgExtended and unknown numbers
    }
    // An overrunning token yields 0, on which forEachToken throws, so a visitor may read all
    // fields of its token without a bounds check.
    return body <= left ? body + 1 : 0;
}

FormulaShifter::FormulaShifter(book::RowMaps rows, std::vector<SheetSpan> externSheets)
    : rows_(std::move(rows))
    , externSheets_(std::move(externSheets)) {}

// Returns -1 when the reference names no single sheet of this workbook; the callers pass that on
// to rows() like a sheet number.
int FormulaShifter::sheetOf3d(uint16_t ixti, const QString& where) const {
    if (ixti >= externSheets_.size())
        return -1;
    const SheetSpan& s = externSheets_[ixti];
    if (!s.self || s.first < 0)
        return -1; // another workbook, or a deleted sheet
    if (s.first == s.last)
        return s.first;
    // A span is refused only when one of its sheets loses rows; otherwise none of its rows move.
    for (int i = s.first; i <= s.last; ++i)
        if (rows(i).active())
            throw book::UnsafeEdit(
                QStringLiteral("%1 refers to a range across several sheets, sheet \u201C%2\u201D "
                               "among them; rows of one sheet of such a range cannot be deleted")
                    .arg(where,
                         size_t(i) < rows_.sheetNames().size() ? rows_.sheetNames()[size_t(i)] : QString()));
    return -1;
}

bool FormulaShifter::reaches(std::span<const uint8_t> rgce, const QString& where) const {
    bool found = false;
    // The walk goes on after a hit, so an unknown token further on still throws. Later references
    // are no longer looked up, though, so a span across sheets behind the hit does not throw here.
    forEachToken(rgce, where, [&](size_t at, uint8_t base) {
        if (base == ptg::Ref3d || base == ptg::Area3d)
            found = found || rows(sheetOf3d(get16(rgce.data() + at + 1), where)).active();
    });
    return found;
}

// When this throws, earlier tokens may already be rewritten: a caller that needs the old formula
// passes a copy.
bool FormulaShifter::renumber(std::span<uint8_t> rgce, FormulaKind kind, int host,
                              const QString& where) const {
    // Without deletions no token is looked at, so an unknown one does not throw.
    if (!rows_.active())
        return false;
    bool changed = false;
    bool hasMemArea = false;
    forEachToken(rgce, where, [&](size_t at, uint8_t base) {
        uint8_t* token = rgce.data() + at;
        const uint8_t cls = token[0] & 0x60;
        if (base == ptg::MemArea || base == ptg::MemAreaN)
            hasMemArea = true;
        const bool is3d = base == ptg::Ref3d || base == ptg::Area3d;
        const bool isArea = base == ptg::Area || base == ptg::AreaN || base == ptg::Area3d;
        if (!is3d && !isArea && base != ptg::Ref && base != ptg::RefN)
            return;
        // Whether rows marked relative are offsets rather than positions.
        const bool offsets = base == ptg::RefN || base == ptg::AreaN ||
                             (is3d && (kind == FormulaKind::Name || kind == FormulaKind::Relative));
        int sheet = host;
        uint8_t* loc = token + 1;
        if (is3d) {
            sheet = sheetOf3d(get16(loc), where);
            loc += 2;
        } else if (kind == FormulaKind::Name) {
            // A name's plain reference points into whichever sheet uses it.
            const uint16_t col = get16(loc + (isArea ? 4 : 2));
            // A relative row follows the cell that uses the name and needs no new number. An
            // absolute one might, but no sheet says which row map applies.
            if (!(col & kRowRelative))
                throw book::UnsafeEdit(
                    QStringLiteral("%1 has a reference without a sheet; it cannot be renumbered").arg(where));
            return;
        }
        const book::RowMap& map = rows(sheet);
        if (!map.active())
            return;
        const uint8_t errorId = base == ptg::Ref3d || base == ptg::Area3d
                                    ? (base == ptg::Ref3d ? ptg::RefErr3d : ptg::AreaErr3d)
                                    : (isArea ? ptg::AreaErr : ptg::RefErr);
        if (!isArea) {
            const uint16_t col = get16(loc + 2);
            if (offsets && (col & kRowRelative))
                return;
            const int was = get16(loc);
            const int now = map.row(was);
            if (now < 0)
                token[0] = uint8_t(cls | errorId);
            else
                set16(loc, uint16_t(now));
            // For a deleted row `now` is negative and so differs from the 16-bit `was`: turning
            // into an error token counts as a change too.
            changed = changed || now != was;
            return;
        }
        const int r1 = get16(loc), r2 = get16(loc + 2);
        const bool fixed1 = !(offsets && (get16(loc + 4) & kRowRelative));
        const bool fixed2 = !(offsets && (get16(loc + 6) & kRowRelative));
        // Mapped like other ends, row 65535 could move up and leave a range that stops short of
        // the sheet's end.
        if (fixed1 && fixed2 && r1 == 0 && r2 == 0xFFFF)
            return; // whole columns stay whole columns
        // Each end moves on its own: if first(4) is 4 and last(9) is 7, rows 4 to 9 become 4 to 7.
        // An end that is an offset stays as it is.
        const int n1 = fixed1 ? map.first(r1) : r1;
        const int n2 = fixed2 ? map.last(r2) : r2;
        // Crossed ends mean that no row of the range is left. An offset cannot be compared with a
        // position, so both ends must be fixed.
        if (fixed1 && fixed2 && n1 > n2) {
            token[0] = uint8_t(cls | errorId);
            changed = true;
            return;
        }
        if (n1 != r1 || n2 != r2) {
            set16(loc, uint16_t(n1));
            set16(loc + 2, uint16_t(n2));
            changed = true;
        }
    });
    // The list would keep its old rows beside renumbered references. It does no harm when nothing
    // changed, so the test waits for the whole walk.
    if (changed && hasMemArea)
        throw book::UnsafeEdit(
            QStringLiteral("%1 keeps a precomputed area list that cannot be renumbered").arg(where));
    return changed;
}

std::vector<uint8_t> expandSharedFormula(std::span<const uint8_t> rgce, int row, int col,
                                         const QString& where) {
    std::vector<uint8_t> out(rgce.begin(), rgce.end());
    // The walk reads the untouched `rgce` while `out` is patched; offsets agree in both because
    // tokens keep their sizes.
    forEachToken(rgce, where, [&](size_t at, uint8_t base) {
        uint8_t* token = out.data() + at;
        if (base == ptg::MemAreaN || base == ptg::MemNoMemN)
            throw book::UnsafeEdit(
                QStringLiteral("%1 is a shared formula with a token that has no form of its own "
                               "for one cell")
                    .arg(where));
        const bool is3d = base == ptg::Ref3d || base == ptg::Area3d;
        const bool isArea = base == ptg::AreaN || base == ptg::Area3d || base == ptg::Area;
        if (base != ptg::RefN && base != ptg::AreaN && !is3d)
            return;
        uint8_t* loc = token + 1 + (is3d ? 2 : 0);
        const int refs = isArea ? 2 : 1;
        for (int i = 0; i < refs; ++i) {
            // All row words come before the column words: an area has rows at 0 and 2 and columns
            // at 4 and 6, a single reference has them at 0 and 2.
            uint8_t* rowAt = loc + 2 * i;
            uint8_t* colAt = loc + 2 * refs + 2 * i;
            const uint16_t c = get16(colAt);
            // The offset is signed and the sum wraps at 16 bits: from row 5, 0xFFFE gives row 3.
            if (c & kRowRelative)
                set16(rowAt, uint16_t(row + int16_t(get16(rowAt))));
            // Column offsets are signed bytes and wrap within 256 columns: from column 1, 0xFE
            // gives column 255. Both flag bits are kept.
            if (c & kColRelative)
                set16(colAt, uint16_t((c & 0xC000) | ((col + int8_t(c & 0xFF)) & 0xFF)));
        }
        if (base == ptg::RefN)
            token[0] = uint8_t((token[0] & 0x60) | ptg::Ref);
        else if (base == ptg::AreaN)
            token[0] = uint8_t((token[0] & 0x60) | ptg::Area);
    });
    return out;
}

} // namespace xls::writer
