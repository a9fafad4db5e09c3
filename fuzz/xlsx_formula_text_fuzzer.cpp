// libFuzzer entry: any text, taken as an Open XML formula or range list, is renumbered for deleted rows and
// moved as a shared formula's: the result or a refusal (UnsafeEdit), never a crash, a hang or a read out of
// bounds. Text in which nothing can move comes back byte for byte, and what comes back still tokenizes.

#include "xlsx/writer/FormulaReferences.h"
#include "xlsx/writer/FormulaText.h"

#include <cstdlib>

namespace {

using book::RowMap;
using book::UnsafeEdit;

const book::RowMaps& deletions() {
    static const book::RowMaps maps{
        {QStringLiteral("Sheet1"), QStringLiteral("Bob's"), QStringLiteral("Sheet3")},
        {RowMap({4, 2}, book::kOpenXmlGrid.rows), RowMap({0}, book::kOpenXmlGrid.rows), RowMap()}};
    return maps;
}

void mustTokenize(const std::string& text) {
    xlsx::writer::ReferenceScanner scanner(text);
    xlsx::writer::TextReference ref;
    while (scanner.next(ref))
        if (ref.end <= ref.begin || ref.end > text.size())
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const book::RowMaps untouched{deletions().sheetNames(), {RowMap(), RowMap(), RowMap()}};
    if (xlsx::writer::renumberFormula(text, 0, untouched) != text ||
        xlsx::writer::translateFormula(text, 0, 0) != text ||
        xlsx::writer::renumberRanges(text, RowMap()) != text)
        std::abort(); // nothing moves: the same bytes
    bool tokenizes = true;
    try {
        mustTokenize(std::string(text));
    } catch (const UnsafeEdit&) {
        tokenizes = false;
    }
    for (int host : {-1, 0, 2}) {
        try {
            const std::string renumbered = xlsx::writer::renumberFormula(text, host, deletions());
            if (tokenizes)
                mustTokenize(renumbered);
        } catch (const UnsafeEdit&) {
        }
    }
    for (const auto& [rows, cols] :
         {std::pair(1, 1), std::pair(-3, 0), std::pair(0, -2), std::pair(1048575, 0)}) {
        try {
            const std::string moved = xlsx::writer::translateFormula(text, rows, cols);
            if (tokenizes)
                mustTokenize(moved);
        } catch (const UnsafeEdit&) {
        }
    }
    try {
        (void)xlsx::writer::renumberRanges(text, deletions().of(0));
    } catch (const UnsafeEdit&) {
    }
    return 0;
}
