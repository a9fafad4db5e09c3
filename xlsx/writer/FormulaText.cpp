#include "xlsx/writer/FormulaText.h"

// Placeholder until the tokenizer lands: every formula that would need renumbering is refused.
namespace xlsx::writer {

std::string renumberFormula(std::string_view, int, const SheetRowMaps&) {
    throw xls::writer::UnsafeEdit(QStringLiteral("formulas cannot be renumbered yet"));
}

std::string translateFormula(std::string_view, int, int) {
    throw xls::writer::UnsafeEdit(QStringLiteral("shared formulas cannot be written out yet"));
}

std::string renumberRanges(std::string_view, const xls::writer::RowMap&) {
    throw xls::writer::UnsafeEdit(QStringLiteral("ranges cannot be renumbered yet"));
}

} // namespace xlsx::writer
