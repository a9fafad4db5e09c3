/*
 * Picks the office's export filter for a workbook from the file name's ending and the optional
 * FileFormat value. Both are reduced to a Kind and compared; the argument decides when given,
 * otherwise the name does. The remaining helpers turn a Kind back into a filter, an ending or a
 * constant, largely for error messages. Nothing here touches the disk or the office.
 */
#include "calc/SaveFormat.h"

#include "calc/Error.h"

#include <cmath>
#include <optional>

namespace calc {
namespace {

// A new kind needs an entry in each of the five helpers below; one left out of a switch there
// would silently be treated as Excel 97.
enum class Kind { Excel97, OpenXml, OpenXmlMacros };

// The result carries bare pointers, which stay valid because they point to string literals. The
// first text must match the office's filter name exactly.
SaveFormat formatOf(Kind kind) {
    switch (kind) {
    case Kind::OpenXml:
        return {"Calc MS Excel 2007 XML", "Open XML (.xlsx)"};
    case Kind::OpenXmlMacros:
        return {"Calc MS Excel 2007 VBA XML", "Open XML with macros (.xlsm)"};
    case Kind::Excel97:
        break;
    }
    return {"MS Excel 97", "Excel 97-2003 (.xls)"};
}

// The whole ending is compared, so the order of the tests is free: "a.xlsx" does not end in
// ".xls". "a.xls.bak" yields nullopt.
std::optional<Kind> kindOfExtension(const QString& fileName) {
    if (fileName.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive))
        return Kind::Excel97;
    if (fileName.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        return Kind::OpenXml;
    if (fileName.endsWith(QStringLiteral(".xlsm"), Qt::CaseInsensitive))
        return Kind::OpenXmlMacros;
    return std::nullopt;
}

// Matches exactly, so 51.5 finds nothing, and neither does NaN, which equals no number.
std::optional<Kind> kindOfConstant(double constant) {
    if (constant == 56 || constant == -4143)
        return Kind::Excel97;
    if (constant == 51)
        return Kind::OpenXml;
    if (constant == 52)
        return Kind::OpenXmlMacros;
    return std::nullopt;
}

QString extensionOf(Kind kind) {
    switch (kind) {
    case Kind::OpenXml:
        return QStringLiteral(".xlsx");
    case Kind::OpenXmlMacros:
        return QStringLiteral(".xlsm");
    case Kind::Excel97:
        break;
    }
    return QStringLiteral(".xls");
}

// Of the two Excel 97 constants, messages suggest 56.
QString constantOf(Kind kind) {
    switch (kind) {
    case Kind::OpenXml:
        return QStringLiteral("51");
    case Kind::OpenXmlMacros:
        return QStringLiteral("52");
    case Kind::Excel97:
        break;
    }
    return QStringLiteral("56");
}

} // namespace

SaveFormat saveFormatFor(const QString& fileName, const Variant& fileFormat, const QString& what) {
    const std::optional<Kind> byName = kindOfExtension(fileName);
    if (fileFormat.isMissing())
        return formatOf(byName.value_or(Kind::Excel97));

    // NaN marks an argument that is neither integer nor double, such as a text; the lookup then
    // fails and the message names the type instead of a number.
    const double constant = fileFormat.is<int32_t>()  ? fileFormat.as<int32_t>()
                            : fileFormat.is<double>() ? fileFormat.as<double>()
                                                      : std::nan("");
    const std::optional<Kind> byArgument = kindOfConstant(constant);
    if (!byArgument)
        throw Error(what + QStringLiteral(": FileFormat %1 cannot be written; the formats that can are 56 or "
                                          "-4143 (Excel 97-2003, .xls), 51 (Open XML, .xlsx) and 52 (Open "
                                          "XML with macros, .xlsm)")
                               .arg(std::isnan(constant) ? QStringLiteral("of type ") + fileFormat.typeName()
                                                         : QString::number(constant)));
    // "a.xls" with 51 is refused, and the message offers .xlsx or 56. A name with an unknown
    // ending, such as "a.dat", passes with any known constant.
    if (byName && *byName != *byArgument)
        throw Error(what + QStringLiteral(": the name ends in %1, but FileFormat %2 asks for an %3 workbook; "
                                          "end the name in %4 or give FileFormat %5")
                               .arg(fileName.right(extensionOf(*byName).size()), QString::number(constant),
                                    QString::fromLatin1(formatOf(*byArgument).description),
                                    extensionOf(*byArgument), constantOf(*byName)));
    return formatOf(*byArgument);
}

} // namespace calc
