#pragma once
// What the object model keeps about one open spreadsheet document: its model reference and the helpers
// that are fetched once and reused (formula parsers, number-format kinds), never cell values.

#include "calc/Session.h"

#include <com/sun/star/sheet/XFormulaParser.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <map>
#include <memory>

namespace calc::detail {

// What a number format makes of a number, as far as the automation values care.
enum class NumberKind { Plain, Date, Currency, Logical };

class Document {
public:
    Document(std::shared_ptr<Session> session, css::uno::Reference<css::sheet::XSpreadsheetDocument> model);

    Session& session() const { return *session_; }
    const std::shared_ptr<Session>& sessionPtr() const { return session_; }
    const css::uno::Reference<css::sheet::XSpreadsheetDocument>& model() const { return model_; }

    // The calls below are remote; call them inside Session::call.

    // A parser for formulas in Excel's English syntax, A1 or R1C1 references.
    const css::uno::Reference<css::sheet::XFormulaParser>& excelParser(bool r1c1);
    // The kind of a number format key; a key never changes its format while the document is open.
    NumberKind kindOfFormat(sal_Int32 key);
    // The key of a number format code in English notation, added to the document when new.
    sal_Int32 formatKey(const QString& code);
    // Days between the document's null date and 30 December 1899 (automation dates count from there).
    double nullDateOffset();
    // Width in pixels (96 dpi) of a digit of the document's standard font, which the office counts a
    // column's characters in when it writes an Excel file. Call inside a session call.
    double digitWidth();

private:
    css::uno::Reference<css::util::XNumberFormats> formats();

    std::shared_ptr<Session> session_;
    css::uno::Reference<css::sheet::XSpreadsheetDocument> model_;
    css::uno::Reference<css::sheet::XFormulaParser> parserA1_;
    css::uno::Reference<css::sheet::XFormulaParser> parserR1C1_;
    css::uno::Reference<css::util::XNumberFormats> formats_;
    std::map<sal_Int32, NumberKind> kinds_;
    double digitWidth_ = 0;
};

} // namespace calc::detail
