/*
 * Turns a cell's variant into text by testing for one stored kind after another. Doubles go on to
 * generalNumberText with 15 significant digits, currency and dates are formatted in place, and an
 * error value ends in an exception that carries the spreadsheet's name for it. The functions share
 * no state: decimal separator and date formats come from the locale passed in.
 */
#include "common/automation/VariantText.h"

#include "common/automation/Errors.h"

#include <QDateTime>
#include <cmath>

namespace automation {

namespace {

QString excelErrorName(int32_t code) {
    switch (code) {
    case 2000:
        return QStringLiteral("#NULL!");
    case 2007:
        return QStringLiteral("#DIV/0!");
    case 2015:
        return QStringLiteral("#VALUE!");
    case 2023:
        return QStringLiteral("#REF!");
    case 2029:
        return QStringLiteral("#NAME?");
    case 2036:
        return QStringLiteral("#NUM!");
    case 2042:
        return QStringLiteral("#N/A");
    default:
        return QStringLiteral("error %1").arg(code);
    }
}

} // namespace

QString generalNumberText(double value, int precision, const QLocale& locale) {
    // Infinities and NaN have no exponent to parse, so they leave before the digit handling.
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("NAN")
                                 : (value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF"));
    // Zero, negative zero included, would otherwise count as below 0.00001 and come out as "0E0".
    if (value == 0)
        return QStringLiteral("0");
    // Round to the significant digits first, then decide between fixed and scientific.
    const QString e = QString::number(value, 'e', precision - 1); // d.ddddde±XX
    // Taken from the rounded text, so a carry counts: 999999999999999.9 at 15 digits rounds to
    // 1.00000000000000e+15 and ends as "1E15".
    const int exponent = e.mid(e.indexOf(u'e') + 1).toInt();
    QString digits = e.left(e.indexOf(u'e'));
    const bool negative = digits.startsWith(u'-');
    if (negative)
        digits.remove(0, 1);
    digits.remove(u'.');
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);
    const QString point = locale.decimalPoint();
    QString out;
    if (exponent >= precision || std::fabs(value) < 0.00001) {
        out = digits.left(1);
        if (digits.size() > 1)
            out += point + digits.mid(1);
        out += u'E' + (exponent < 0 ? QStringLiteral("-") : QString()) + QString::number(std::abs(exponent));
    } else if (exponent < 0) {
        // 0.0015 has exponent -3 and digits "15": two zeros go between the point and the digits.
        out = u'0' + point + QString(-exponent - 1, u'0') + digits;
    } else {
        // 1036.759 has exponent 3, so four digits stand before the point; 50 has the single digit
        // "5" left and gets one zero back.
        const int before = exponent + 1;
        if (digits.size() <= before)
            out = digits + QString(before - digits.size(), u'0');
        else
            out = digits.left(before) + point + digits.mid(before);
    }
    return negative ? u'-' + out : out;
}

QString variantToText(const calc::Variant& value, const QLocale& locale) {
    const auto& v = value.storage();
    if (std::holds_alternative<calc::Empty>(v))
        return {};
    if (const auto* s = std::get_if<QString>(&v))
        return *s;
    if (const auto* d = std::get_if<double>(&v))
        return generalNumberText(*d, 15, locale);
    if (const auto* i = std::get_if<int32_t>(&v))
        return QString::number(*i);
    if (const auto* b = std::get_if<calc::VariantBool>(&v))
        return b->value ? QStringLiteral("True") : QStringLiteral("False");
    if (const auto* c = std::get_if<calc::Currency>(&v)) {
        // From the scaled integer, so that no binary fraction shows: up to four decimals.
        const bool negative = c->scaled < 0;
        // Negated as unsigned, because the most negative scaled value has no positive signed
        // counterpart.
        const uint64_t magnitude =
            negative ? 0 - static_cast<uint64_t>(c->scaled) : static_cast<uint64_t>(c->scaled);
        QString text = QString::number(magnitude / 10000);
        // Padded to four places so that a remainder of 5 reads "0005", not "5"; 10367590 splits
        // into 1036 and "7590", shown as 1036.759.
        QString fraction = QStringLiteral("%1").arg(magnitude % 10000, 4, 10, QChar(u'0'));
        while (fraction.endsWith(u'0'))
            fraction.chop(1);
        if (!fraction.isEmpty())
            text += locale.decimalPoint() + fraction;
        return negative ? u'-' + text : text;
    }
    if (const auto* date = std::get_if<calc::DateValue>(&v)) {
        const double whole = std::floor(date->days);
        // Day 0 is 30 December 1899, so 39155 is 14 March 2007.
        const QDate day = QDate(1899, 12, 30).addDays(static_cast<qint64>(whole));
        const auto ms = static_cast<int>(std::llround((date->days - whole) * 86400000.0));
        QString text;
        // A time without a day, such as 0.5, shows no date; exactly 0 still shows day 0.
        if (whole != 0 || ms == 0)
            text = locale.toString(day, QLocale::ShortFormat);
        if (ms != 0) {
            // The long time format without its time zone: a cell's time has none.
            QString format = locale.timeFormat(QLocale::LongFormat);
            format.remove(u't');
            const QString time =
                locale.toString(QTime::fromMSecsSinceStartOfDay(ms % 86400000), format.trimmed());
            text = text.isEmpty() ? time : text + u' ' + time;
        }
        return text;
    }
    // A kind added to the variant needs a branch above, or std::get throws std::bad_variant_access
    // here instead of Error.
    const auto& err = std::get<calc::ErrorValue>(v);
    throw Error(QStringLiteral("The cell holds the error value %1, which cannot be turned into text")
                    .arg(excelErrorName(err.code)));
}

} // namespace automation
