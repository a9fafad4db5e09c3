#pragma once
// BIFF8 formula tokens renumbered for the rows deleted from the sheets of a workbook (book::RowMaps), the
// way a spreadsheet does it: a reference to a deleted row becomes #REF!, a range loses its deleted rows, what
// lies below moves up. One object describes all the deletions of a save; each formula of the workbook is
// handed to it once.
// Formula tokens keep their sizes, so a formula is rewritten in place. What cannot be renumbered safely
// (a reference spanning several sheets, a token this writer does not know) throws UnsafeEdit.

#include "book/RowMap.h"
#include "book/WriteErrors.h"

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

namespace xls::writer {

// The kinds of formula, which differ in what a reference's row means.
enum class FormulaKind {
    Cell,     // FORMULA, ARRAY: every row is a position on the formula's sheet
    Relative, // conditional formats, validations: rows of RefN/AreaN marked relative are offsets
    Name,     // NAME: rows of 3-D references marked relative are offsets; plain references have no sheet
    Chart,    // chart series (AI): 3-D references only
};

// An EXTERNSHEET entry as the writer needs it: the sheets of this workbook it names.
struct SheetSpan {
    bool self = false;
    int first = -1, last = -1;
};

class FormulaShifter {
public:
    FormulaShifter() = default;
    FormulaShifter(book::RowMaps rows, std::vector<SheetSpan> externSheets);

    bool active() const { return rows_.active(); }
    // The rows of sheet `sheet`; an inactive map when none were deleted there.
    const book::RowMap& rows(int sheet) const { return rows_.of(sheet); }

    // Renumbers the references of one formula (`rgce`, its tokens) in place. `host` is the formula's
    // sheet (-1 for names). Returns whether anything changed. Throws UnsafeEdit; `where` names the
    // formula in the message.
    bool renumber(std::span<uint8_t> rgce, FormulaKind kind, int host, const QString& where) const;
    // Whether the formula has a 3-D reference to a sheet that loses rows (a shared formula that must be
    // written out per cell). Throws UnsafeEdit for tokens it does not know.
    bool reaches(std::span<const uint8_t> rgce, const QString& where) const;

private:
    int sheetOf3d(uint16_t ixti, const QString& where) const;

    book::RowMaps rows_;
    std::vector<SheetSpan> externSheets_;
};

// The tokens of a shared formula (SHRFMLA) written out for one of its cells: relative references become
// plain ones pointing where they point from (row, col). Throws UnsafeEdit for tokens that have no
// plain form.
std::vector<uint8_t> expandSharedFormula(std::span<const uint8_t> rgce, int row, int col,
                                         const QString& where);

// Calls `visit(offset, base)` for each token of `rgce` (base: the token number without its class bits);
// throws UnsafeEdit at a token it does not know or one that overruns the formula.
template <typename Visit>
void forEachToken(std::span<const uint8_t> rgce, const QString& where, Visit&& visit);

// The size in bytes of the token at `at`, its number included; 0 when unknown or overrunning.
size_t tokenSize(std::span<const uint8_t> rgce, size_t at);

template <typename Visit>
void forEachToken(std::span<const uint8_t> rgce, const QString& where, Visit&& visit) {
    for (size_t at = 0; at < rgce.size();) {
        const size_t size = tokenSize(rgce, at);
        if (size == 0)
            throw book::UnsafeEdit(QStringLiteral("%1 holds a formula token (0x%2) that cannot be renumbered")
                                       .arg(where)
                                       .arg(rgce[at], 2, 16, QLatin1Char('0')));
        const uint8_t ptg = rgce[at];
        visit(at, uint8_t(ptg < 0x20 ? ptg : (ptg & 0x1F) | 0x20));
        at += size;
    }
}

} // namespace xls::writer
