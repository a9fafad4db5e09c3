#pragma once
// Turns a cell formula in Excel's A1 syntax ("=IF(B6<>\"\",C6*D6,\"\")") into the BIFF8 formula tokens of a
// FORMULA record. It knows references and areas on the formula's own sheet (relative and absolute), numbers,
// texts, Booleans, error values, the arithmetic, comparison and text operators, and a table of worksheet
// functions. Anything else (other sheets, names, unknown functions) is refused, never guessed.

#include "book/Error.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace xls::writer {

// The formula cannot be written in the Excel 97-2003 format. The message says why, without the cell: the
// caller that knows the cell puts it in front.
class FormulaNotEncodable : public book::Error {
public:
    explicit FormulaNotEncodable(const QString& reason)
        : book::Error(QString(), reason) {}
};

struct EncodedFormula {
    std::vector<uint8_t> tokens;   // the "rgce": reverse Polish notation
    bool volatileFunction = false; // NOW(), TODAY(): to be recalculated whenever the workbook is
};

// The leading "=" is optional. Throws FormulaNotEncodable.
EncodedFormula encodeFormula(const QString& formula);

} // namespace xls::writer
