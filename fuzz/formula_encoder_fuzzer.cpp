// libFuzzer entry: any text, taken as a cell formula, must give tokens within Excel's limit or a clear
// refusal; never a crash, a hang or a read out of bounds.

#include "xls/writer/FormulaEncoder.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString formula = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const auto encoded = xls::writer::encodeFormula(formula);
        if (encoded.tokens.empty() || encoded.tokens.size() > 1800 + 4)
            std::abort(); // an accepted formula has tokens, and no more than a FORMULA record may hold
    } catch (const xls::writer::FormulaNotEncodable&) {
        // refused with a reason
    }
    return 0;
}
