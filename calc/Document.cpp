#include "calc/Document.h"

#include "calc/UnoText.h"

#include <QDate>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/AddressConvention.hpp>
#include <com/sun/star/sheet/FormulaLanguage.hpp>
#include <com/sun/star/sheet/FormulaMapGroup.hpp>
#include <com/sun/star/sheet/XFormulaOpCodeMapper.hpp>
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

const Reference<css::sheet::XFormulaParser>& Document::excelParser(bool r1c1) {
    Reference<css::sheet::XFormulaParser>& parser = r1c1 ? parserR1C1_ : parserA1_;
    if (parser.is())
        return parser;
    Reference<css::lang::XMultiServiceFactory> factory(model_, UNO_QUERY_THROW);
    Reference<css::sheet::XFormulaParser> created(
        factory->createInstance(rtl::OUString("com.sun.star.sheet.FormulaParser")), UNO_QUERY_THROW);
    Reference<css::sheet::XFormulaOpCodeMapper> mapper(
        factory->createInstance(rtl::OUString("com.sun.star.sheet.FormulaOpCodeMapper")), UNO_QUERY_THROW);
    const auto opCodes = mapper->getAvailableMappings(css::sheet::FormulaLanguage::XL_ENGLISH,
                                                      css::sheet::FormulaMapGroup::ALL_EXCEPT_SPECIAL);
    Reference<css::beans::XPropertySet> props(created, UNO_QUERY_THROW);
    // CompileEnglish first: changing it later would rebuild the op-code map.
    props->setPropertyValue(rtl::OUString("CompileEnglish"), Any(true));
    props->setPropertyValue(
        rtl::OUString("FormulaConvention"),
        Any(r1c1 ? css::sheet::AddressConvention::XL_R1C1 : css::sheet::AddressConvention::XL_A1));
    props->setPropertyValue(rtl::OUString("OpCodeMap"), Any(opCodes));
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

NumberKind Document::kindOfFormat(sal_Int32 key) {
    if (auto it = kinds_.find(key); it != kinds_.end())
        return it->second;
    const Reference<css::beans::XPropertySet> format = formats()->getByKey(key);
    sal_Int16 type = 0;
    format->getPropertyValue(rtl::OUString("Type")) >>= type;
    NumberKind kind = NumberKind::Plain;
    namespace NF = css::util::NumberFormat;
    if (type & (NF::DATE | NF::TIME | NF::DATETIME))
        kind = NumberKind::Date;
    else if (type & NF::CURRENCY)
        kind = NumberKind::Currency;
    else if (type & NF::LOGICAL)
        kind = NumberKind::Logical;
    kinds_.emplace(key, kind);
    return kind;
}

sal_Int32 Document::formatKey(const QString& code) {
    const css::lang::Locale english(rtl::OUString("en"), rtl::OUString("US"), rtl::OUString());
    const rtl::OUString text = toOUString(code);
    sal_Int32 key = formats()->queryKey(text, english, false);
    if (key < 0)
        key = formats()->addNew(text, english);
    return key;
}

double Document::nullDateOffset() {
    Reference<css::beans::XPropertySet> props(model_, UNO_QUERY_THROW);
    css::util::Date nullDate;
    props->getPropertyValue(rtl::OUString("NullDate")) >>= nullDate;
    const QDate base(1899, 12, 30);
    return static_cast<double>(base.daysTo(QDate(nullDate.Year, nullDate.Month, nullDate.Day)));
}

} // namespace calc::detail
