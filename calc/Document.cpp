/*
 * Wraps one open spreadsheet model and answers questions about it that are costly to put to the
 * office repeatedly. Formula parsers, the number format table, the kind of each format key and the
 * digit width are fetched on first use and then kept for the life of the object. Format keys and
 * the null date belong to this model, so results must not be carried over to another document. The
 * session is kept alongside because measuring text needs its component context.
 */
#include "calc/Document.h"

#include "calc/UnoText.h"

#include <QDate>
#include <com/sun/star/awt/FontDescriptor.hpp>
#include <com/sun/star/awt/Toolkit.hpp>
#include <com/sun/star/awt/XDevice.hpp>
#include <com/sun/star/awt/XFont.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/AddressConvention.hpp>
#include <com/sun/star/sheet/FormulaLanguage.hpp>
#include <com/sun/star/sheet/FormulaMapGroup.hpp>
#include <com/sun/star/sheet/XFormulaOpCodeMapper.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/util/Date.hpp>
#include <com/sun/star/util/NumberFormat.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>

namespace calc::detail {

using css::uno::Any;
using css::uno::Reference;
using css::uno::UNO_QUERY_THROW;

Document::Document(std::shared_ptr<Session> session, Reference<css::sheet::XSpreadsheetDocument> model)
    : session_(std::move(session))
    , model_(std::move(model)) {}

// Keeps one parser for each address style, A1 and R1C1, because the convention is a property of
// the parser. The returned reference points into this object and must not outlive it.
const Reference<css::sheet::XFormulaParser>& Document::excelParser(bool r1c1) {
    Reference<css::sheet::XFormulaParser>& parser = r1c1 ? parserR1C1_ : parserA1_;
    if (parser.is())
        return parser;
    Reference<css::lang::XMultiServiceFactory> factory(model_, UNO_QUERY_THROW);
    Reference<css::sheet::XFormulaParser> created(
        factory->createInstance(rtl::OUString("com.sun.star.sheet.FormulaParser")), UNO_QUERY_THROW);
    Reference<css::sheet::XFormulaOpCodeMapper> mapper(
        factory->createInstance(rtl::OUString("com.sun.star.sheet.FormulaOpCodeMapper")), UNO_QUERY_THROW);
    // Fetches the mapping for Excel's English function names, so formulas parse the same way
    // whatever language the office runs in.
    const auto opCodes = mapper->getAvailableMappings(css::sheet::FormulaLanguage::XL_ENGLISH,
                                                      css::sheet::FormulaMapGroup::ALL_EXCEPT_SPECIAL);
    Reference<css::beans::XPropertySet> props(created, UNO_QUERY_THROW);
    // CompileEnglish first: changing it later would rebuild the op-code map.
    props->setPropertyValue(rtl::OUString("CompileEnglish"), Any(true));
    props->setPropertyValue(
        rtl::OUString("FormulaConvention"),
        Any(r1c1 ? css::sheet::AddressConvention::XL_R1C1 : css::sheet::AddressConvention::XL_A1));
    props->setPropertyValue(rtl::OUString("OpCodeMap"), Any(opCodes));
    // Stored only once every property is set. If a step above throws, the slot stays empty and the
    // next call starts afresh instead of returning a half-configured parser.
    parser = created;
    return parser;
}

Reference<css::util::XNumberFormats> Document::formats() {
    if (!formats_.is()) {
        Reference<css::util::XNumberFormatsSupplier> supplier(model_, UNO_QUERY_THROW);
        formats_ = supplier->getNumberFormats();
    }
    return formats_;
}

// Sorts a format into the few kinds callers tell apart and remembers the answer by key, so many
// cells with one format cost a single lookup in the office.
NumberKind Document::kindOfFormat(sal_Int32 key) {
    if (auto it = kinds_.find(key); it != kinds_.end())
        return it->second;
    const Reference<css::beans::XPropertySet> format = formats()->getByKey(key);
    sal_Int16 type = 0;
    format->getPropertyValue(rtl::OUString("Type")) >>= type;
    NumberKind kind = NumberKind::Plain;
    namespace NF = css::util::NumberFormat;
    // Type is a set of bits, and a user-defined format carries an extra one, so the kinds are
    // tested with masks rather than equality. Formats matching none of them, such as percent or
    // text, stay Plain.
    if (type & (NF::DATE | NF::TIME | NF::DATETIME))
        kind = NumberKind::Date;
    else if (type & NF::CURRENCY)
        kind = NumberKind::Currency;
    else if (type & NF::LOGICAL)
        kind = NumberKind::Logical;
    kinds_.emplace(key, kind);
    return kind;
}

// The key returned is valid only in this document's format table and can be passed to
// kindOfFormat. A code the office cannot parse makes the call throw.
sal_Int32 Document::formatKey(const QString& code) {
    // Codes come in Excel's (en-US) syntax. Kept as a format of the document's own locale, the code is saved
    // as given ("0.00") rather than tagged with the en-US locale ("[$-409]0.00"); an existing one is reused.
    const css::lang::Locale english(rtl::OUString("en"), rtl::OUString("US"), rtl::OUString());
    return formats()->addNewConverted(toOUString(code), english, css::lang::Locale());
}

// Gives the average pixel width of a digit in the Default cell style's font at 96 pixels an inch.
// The first result is kept, so a later change to that style is not noticed.
double Document::digitWidth() {
    if (digitWidth_ > 0)
        return digitWidth_;
    const Reference<css::style::XStyleFamiliesSupplier> styles(model_, UNO_QUERY_THROW);
    const Reference<css::container::XNameAccess> cellStyles(
        styles->getStyleFamilies()->getByName(rtl::OUString("CellStyles")), UNO_QUERY_THROW);
    const Reference<css::beans::XPropertySet> standard(cellStyles->getByName(rtl::OUString("Default")),
                                                       UNO_QUERY_THROW);
    css::awt::FontDescriptor font;
    standard->getPropertyValue(rtl::OUString("CharFontName")) >>= font.Name;
    // Stays at 10 if the style yields no height. Ten points then become 10 * 96 / 72 * 10 = 133
    // pixels after rounding.
    float points = 10;
    standard->getPropertyValue(rtl::OUString("CharHeight")) >>= points;
    // Measured at ten times the size, so that whole pixels lose no precision.
    font.Height = static_cast<sal_Int16>(std::lround(points * 96.0 / 72.0 * 10.0));
    const auto toolkit = css::awt::Toolkit::create(session_->context());
    const Reference<css::awt::XDevice> device(toolkit->createScreenCompatibleDevice(10, 10), UNO_QUERY_THROW);
    const sal_Int32 tenDigits = device->getFont(font)->getStringWidth(rtl::OUString("0000000000"));
    // Divides by 100 for ten digits at ten times the size: a width of 740 gives 7.4. If nothing
    // could be measured, 7 pixels is used, which also keeps the result above zero so that it
    // counts as cached.
    digitWidth_ = tenDigits > 0 ? tenDigits / 100.0 : 7.0;
    return digitWidth_;
}

// Days from 1899-12-30 to the document's day zero. The usual null date gives 0, and a document
// counting from 1904-01-01 gives 1462.
double Document::nullDateOffset() {
    Reference<css::beans::XPropertySet> props(model_, UNO_QUERY_THROW);
    css::util::Date nullDate;
    props->getPropertyValue(rtl::OUString("NullDate")) >>= nullDate;
    const QDate base(1899, 12, 30);
    return static_cast<double>(base.daysTo(QDate(nullDate.Year, nullDate.Month, nullDate.Day)));
}

} // namespace calc::detail
