#pragma once
// Just enough of the formula tokens of a NAME record to tell a plain 3-D cell or area reference.

#include "book/CellName.h"
#include "book/DefinedName.h"

#include <cstdint>
#include <span>
#include <vector>

namespace xls::detail {

struct ExternSheetEntry {
    uint16_t supBook = 0;
    int16_t firstSheet = 0;
    int16_t lastSheet = 0;
};

struct NameTarget {
    std::optional<book::Area> area;
    bool refError = false; // the formula is a reference to a deleted sheet or range (#REF!)
};

// BIFF8 resolves sheets through EXTERNSHEET entries and the SUPBOOK records they point at
// (`selfSupBooks[i]` true when SUPBOOK i is this workbook); BIFF5 carries the sheet in the token.
NameTarget parseNameFormula(std::span<const uint8_t> rgce, int biffVersion,
                            const std::vector<ExternSheetEntry>& externSheets,
                            const std::vector<bool>& selfSupBooks, int sheetCount);

using book::absoluteCellText;
using book::areaText;

} // namespace xls::detail
