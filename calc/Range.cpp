/*
 * Turns reads, writes and formatting of a cell block into calls on the office's sheet object. A
 * Range holds its document, sheet and corners, so Item, address and where work without the office,
 * while the other operations run inside the session's call, labelled with the text from where().
 * Put and Get accept a single cell only and check the member name and the block size before any
 * remote call. They are mirror images: what Put subtracts from a date, Get adds back. Number
 * format, column width and bold type apply to the whole block at once.
 */
#include "calc/Range.h"

#include "calc/Document.h"
#include "calc/FormulaSyntax.h"
#include "calc/SheetLimits.h"
#include "calc/UnoText.h"

#include <QLocale>
#include <cmath>
#include <optional>
#include <com/sun/star/awt/FontWeight.hpp>
#include <com/sun/star/beans/XMultiPropertySet.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/sheet/FormulaResult.hpp>
#include <com/sun/star/sheet/FormulaToken.hpp>
#include <com/sun/star/sheet/XFormulaTokens.hpp>
#include <com/sun/star/table/CellAddress.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/text/XTextRange.hpp>

namespace calc {

using css::uno::Any;
using css::uno::Reference;
using css::uno::UNO_QUERY_THROW;

namespace {

// The office's formula error codes as Excel's error values (xlErrDiv0 and friends).
int32_t excelErrorOf(sal_Int32 officeError) {
    switch (officeError) {
    case 532:
        return 2007; // #DIV/0!
    case 524:
        return 2023; // #REF!
    case 525:
        return 2029; // #NAME?
    case 503:
        return 2036; // #NUM!
    case 32767:
        return 2042; // #N/A
    case 521:
        return 2000; // #NULL!
    // Codes without an entry above still come back as an Excel error value, at the price of losing
    // which error it was.
    default:
        return 2015; // #VALUE!
    }
}

// A plain number with the user's decimal separator: sign, digits, exponent; no thousands separators.
std::optional<double> numberInUsersNotation(const QString& text) {
    // Group separators are refused because they make a text ambiguous: with a decimal comma,
    // "1.234" would otherwise be read as 1234. Such a text yields nullopt and is left to the
    // office to interpret.
    QLocale locale;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    // A text that parses as infinity or NaN does not count as a number, so setValue never receives
    // one from here.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

// The corners are stored unchecked: the caller passes top <= bottom and left <= right, inside the
// sheet, and a sheetIndex that belongs to `sheet`, since formulas are parsed against that index.
Range::Range(std::shared_ptr<detail::Document> document, Reference<css::sheet::XSpreadsheet> sheet,
             QString sheetName, int sheetIndex, int top, int left, int bottom, int right)
    : document_(std::move(document))
    , sheet_(std::move(sheet))
    , sheetName_(std::move(sheetName))
    , sheetIndex_(sheetIndex)
    , top_(top)
    , left_(left)
    , bottom_(bottom)
    , right_(right) {}

QString Range::address() const {
    const QString first = columnLetters(left_) + QString::number(top_ + 1);
    if (isSingleCell())
        return first;
    return first + u':' + columnLetters(right_) + QString::number(bottom_ + 1);
}

// Built from the stored corners alone, so it can still name the place in a message when the office
// no longer answers.
QString Range::where() const {
    return QStringLiteral("cell %1 of sheet \u201C%2\u201D").arg(address(), sheetName_);
}

Range Range::Item(int32_t row, int32_t column) const {
    // Widened to 64 bits before adding, as a row near the int32 limit plus top_ would overflow. In
    // a block that starts at C3 (top_ 2, left_ 2), Item(2, 3) gives r = 3 and c = 4, which is E4.
    const qint64 r = static_cast<qint64>(top_) + row - 1;
    const qint64 c = static_cast<qint64>(left_) + column - 1;
    // The limit is the sheet, not the block: Item(5, 1) of A1:A3 is A5. Cells above or left of the
    // first cell cannot be reached, because indexes below 1 are refused.
    if (row < 1 || column < 1 || r >= kSheetRows || c >= kSheetColumns)
        throw Error(QStringLiteral("Range.Item: row %1, column %2 is outside sheet \u201C%3\u201D (rows 1 to %4, "
                                   "columns 1 to %5)")
                        .arg(QString::number(row), QString::number(column), sheetName_,
                             QString::number(kSheetRows), QString::number(kSheetColumns)));
    const int ri = static_cast<int>(r);
    const int ci = static_cast<int>(c);
    return Range(document_, sheet_, sheetName_, sheetIndex_, ri, ci, ri, ci);
}

Range::Member Range::memberOf(const QString& name) {
    if (name.compare(u"value2", Qt::CaseInsensitive) == 0)
        return Member::Value2;
    if (name.compare(u"value", Qt::CaseInsensitive) == 0)
        return Member::Value;
    throw Error(QStringLiteral("Range has no member named \u201C%1\u201D (known: value, value2)").arg(name));
}

// Must run inside a session call, as Put does, because the cell access and the parser lookup are
// remote. The order of the tests matters: formula first, then number, then whatever the office
// makes of the text.
void Range::putText(const QString& text) const {
    const Reference<css::table::XCell> cell = sheet_->getCellByPosition(left_, top_);
    // A lone "=" is no formula and goes on to the input-line path at the end.
    if (text.size() > 1 && text.startsWith(u'=')) {
        // setFormula would read LibreOffice's own syntax; the Excel parser takes Excel's, A1 or R1C1.
        const bool r1c1 = usesR1C1References(text);
        // The parser needs the cell's own address to resolve relative references: RC[-1] parsed
        // for C1 means B1.
        const css::table::CellAddress at(static_cast<sal_Int16>(sheetIndex_), left_, top_);
        const auto tokens = document_->excelParser(r1c1)->parseFormula(toOUString(text), at);
        Reference<css::sheet::XFormulaTokens>(cell, UNO_QUERY_THROW)->setTokens(tokens);
        return;
    }
    // A number in the user's notation ("16250,5" where the comma is the decimal separator, as a read cell
    // comes back) goes in as that number: the office reads typed input in its own locale, which follows
    // the language rather than the number settings, or is whatever the program that started a shared
    // instance had. Anything else is taken as the office's input line takes it (setFormula would read
    // English notation only).
    if (const std::optional<double> number = numberInUsersNotation(text)) {
        cell->setValue(*number);
        return;
    }
    Reference<css::beans::XPropertySet>(cell, UNO_QUERY_THROW)
        ->setPropertyValue(rtl::OUString("FormulaLocal"), Any(toOUString(text)));
}

void Range::Put(const QString& member, const Variant& value) const {
    // Called only for its check; "value" and "value2" write in the same way.
    memberOf(member);
    if (!isSingleCell())
        throw Error(QStringLiteral("Putting a value into the block %1 of sheet \u201C%2\u201D is not supported; put it "
                                   "into each cell")
                        .arg(address(), sheetName_));
    document_->session().call(QStringLiteral("Writing %1").arg(where()), [&] {
        const auto& v = value.storage();
        if (const auto* text = std::get_if<QString>(&v)) {
            putText(*text);
            return;
        }
        // Typed values bypass text parsing. Booleans are the exception: they go in as English TRUE
        // or FALSE, which setFormula reads in any locale, where setValue would store a bare 1 or
        // 0. Dates count from 30 December 1899 and are shifted to the document's null date. A type
        // not tested for here ends in the error.
        const Reference<css::table::XCell> cell = sheet_->getCellByPosition(left_, top_);
        if (std::holds_alternative<Empty>(v))
            cell->setFormula(rtl::OUString());
        else if (const auto* i = std::get_if<int32_t>(&v))
            cell->setValue(*i);
        else if (const auto* d = std::get_if<double>(&v))
            cell->setValue(*d);
        else if (const auto* b = std::get_if<VariantBool>(&v))
            cell->setFormula(toOUString(b->value ? QStringLiteral("TRUE") : QStringLiteral("FALSE")));
        else if (const auto* c = std::get_if<Currency>(&v))
            cell->setValue(c->toDouble());
        else if (const auto* date = std::get_if<DateValue>(&v))
            cell->setValue(date->days - document_->nullDateOffset());
        else
            throw Error(QStringLiteral("Writing %1: an error value cannot be put into a cell").arg(where()));
    });
}

// Decides in a fixed order: empty, text, error, then number. Only a number consults the format,
// and only there can "value" and "value2" differ.
Variant Range::Get(const QString& member) const {
    const Member m = memberOf(member);
    if (!isSingleCell())
        throw Error(
            QStringLiteral("Reading the block %1 of sheet \u201C%2\u201D at once is not supported; read each cell")
                .arg(address(), sheetName_));
    return document_->session().call(QStringLiteral("Reading %1").arg(where()), [&]() -> Variant {
        const Reference<css::table::XCell> cell = sheet_->getCellByPosition(left_, top_);
        // Kind of content, kind of formula result and number format in one call.
        const Reference<css::beans::XMultiPropertySet> props(cell, UNO_QUERY_THROW);
        // The order here is the order in which `facts` is unpacked below, and the count given to
        // the sequence must match; change all three together.
        static const rtl::OUString factNames[] = {rtl::OUString("CellContentType"),
                                                  rtl::OUString("FormulaResultType2"),
                                                  rtl::OUString("NumberFormat")};
        const css::uno::Sequence<rtl::OUString> names(factNames, 3);
        const css::uno::Sequence<Any> facts = props->getPropertyValues(names);
        // Extraction with >>= leaves its target untouched when the type does not fit, so these
        // defaults decide then: a cell without a usable content type reads as empty.
        css::table::CellContentType content = css::table::CellContentType_EMPTY;
        sal_Int32 resultType = 0;
        sal_Int32 key = 0;
        facts[0] >>= content;
        facts[1] >>= resultType;
        facts[2] >>= key;
        if (content == css::table::CellContentType_EMPTY)
            return Variant();
        // The content type tells a formula's result as VALUE or TEXT; an error result is a VALUE whose
        // formula result type says ERROR.
        if (content == css::table::CellContentType_TEXT)
            return Variant(toQString(Reference<css::text::XTextRange>(cell, UNO_QUERY_THROW)->getString()));
        // Has to come before getValue, whose number would hide the error.
        if (resultType == css::sheet::FormulaResult::ERROR)
            return Variant(ErrorValue{excelErrorOf(cell->getError())});
        const double number = cell->getValue();
        switch (document_->kindOfFormat(key)) {
        // Both members give a boolean here; the member name matters only for dates and currency.
        case detail::NumberKind::Logical:
            return Variant::boolean(number != 0);
        case detail::NumberKind::Date:
            // With a null date of 1 January 1904 the offset is 1462, so a stored 10 comes back as
            // 1472. For "value2" the stored 10 is returned without the shift.
            if (m == Member::Value)
                return Variant(DateValue{number + document_->nullDateOffset()});
            break;
        case detail::NumberKind::Currency:
            // A number that Currency::holds turns down is returned as a plain double instead of a
            // damaged amount.
            if (m == Member::Value && Currency::holds(number))
                return Variant(Currency::fromDouble(number));
            break;
        case detail::NumberKind::Plain:
            break;
        }
        return Variant(number);
    });
}

void Range::SetNumberFormat(const QString& code) const {
    document_->session().call(QStringLiteral("Setting the number format \u201C%1\u201D of %2").arg(code, where()), [&] {
        // A key is valid only within its own document, so it is looked up through this block's
        // document. The lookup may add the format and is remote, hence inside the call.
        const sal_Int32 key = document_->formatKey(code);
        const Reference<css::beans::XPropertySet> props(
            sheet_->getCellRangeByPosition(left_, top_, right_, bottom_), UNO_QUERY_THROW);
        props->setPropertyValue(rtl::OUString("NumberFormat"), Any(key));
    });
}

void Range::SetColumnWidth(double characters) const {
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too.
    if (!(characters >= 0 && characters <= 255))
        throw Error(QStringLiteral("Column width %1 for %2 is outside 0 to 255 characters")
                        .arg(characters)
                        .arg(where()));
    document_->session().call(QStringLiteral("Setting the column width of %1").arg(where()), [&] {
        // A character is the width of a digit of the standard font, plus 5 px of padding; the office saves
        // widths in digits of its own standard font, so that is the digit counted here.
        const double digit = document_->digitWidth();
        // With a 7-pixel digit, 8.43 characters give round(59.01) + 5 = 64 pixels, and 64 * 2540 /
        // 96 rounds to 1693. Zero gets no padding, so that the width really becomes 0.
        const double pixels = characters > 0 ? std::round(characters * digit) + 5.0 : 0.0;
        const auto width = static_cast<sal_Int32>(std::lround(pixels * 2540.0 / 96.0)); // 1/100 mm
        const Reference<css::table::XColumnRowRange> block(
            sheet_->getCellRangeByPosition(left_, top_, right_, bottom_), UNO_QUERY_THROW);
        // Width belongs to entire columns, so cells above and below the block change with it.
        const Reference<css::beans::XPropertySet> columns(block->getColumns(), UNO_QUERY_THROW);
        columns->setPropertyValue(rtl::OUString("Width"), Any(width));
    });
}

// The result holds its own copy of the Range and stays usable after this one is gone. The class
// name is qualified because inside Range the plain name means this method.
Font Range::Font() const {
    return calc::Font(*this);
}

// Reads the block's private corners as a friend of Range. False sets normal weight outright,
// whatever weight the cells had before.
void Font::SetBold(bool bold) const {
    const Range& r = range_;
    r.document_->session().call(QStringLiteral("Setting bold type in %1").arg(r.where()), [&] {
        const Reference<css::beans::XPropertySet> props(
            r.sheet_->getCellRangeByPosition(r.left_, r.top_, r.right_, r.bottom_), UNO_QUERY_THROW);
        props->setPropertyValue(rtl::OUString("CharWeight"),
                                Any(bold ? css::awt::FontWeight::BOLD : css::awt::FontWeight::NORMAL));
    });
}

} // namespace calc
