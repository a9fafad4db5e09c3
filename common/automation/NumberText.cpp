#include "common/automation/NumberText.h"

#include "common/automation/Errors.h"

#include <QRegularExpression>
#include <charconv>
#include <cmath>

namespace automation {

double StrToFloat(const QString& text, const QLocale& locale) {
    const QString separator = locale.decimalPoint();
    static const QRegularExpression shape(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    QString plain = text.trimmed();
    // The user's separator becomes the point; a point is no separator where the locale uses another.
    if (separator != u"." && plain.contains(u'.'))
        plain.clear();
    else
        plain.replace(separator, QStringLiteral("."));
    bool ok = shape.match(plain).hasMatch();
    double value = 0;
    if (ok)
        value = QLocale::c().toDouble(plain, &ok);
    if (!ok || !std::isfinite(value))
        throw Error(QStringLiteral("\u201C%1\u201D is not a valid floating point value").arg(text));
    return value;
}

namespace {

// Rounds a text of decimal digits half away from zero at `keep` digits; returns true when the rounding
// carried into a new leading digit ("999" kept to 2 gives "100" and true).
bool roundDigits(std::string& digits, size_t keep) {
    if (digits.size() <= keep)
        return false;
    const bool up = digits[keep] >= '5';
    digits.resize(keep);
    if (!up)
        return false;
    for (size_t i = keep; i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
    return true;
}

} // namespace

QString FloatToStrFixed(double value, int precision, int digits, const QLocale& locale) {
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("NAN")
                                 : (value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF"));
    const bool negative = std::signbit(value) && value != 0;
    // The exact decimal expansion of the double, rounded once on decimal digits (as a person would).
    // Not through the C library: it writes the separator of the process's numeric locale, which Qt sets
    // from the user's settings at start-up.
    char buffer[400];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer - 1, std::fabs(value), std::chars_format::scientific, 60);
    *written.ptr = '\0';
    std::string mantissa;
    const char* p = buffer;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.')
            mantissa += *p;
    int exponent = std::atoi(p + 1); // the value is 0.d1d2d3... times 10^(exponent + 1)
    if (value == 0)
        exponent = 0;

    // Significant digits kept: at most `precision`, and none past `digits` decimals.
    std::string kept = mantissa;
    const int byDecimals = exponent + 1 + digits;
    const int keep = std::min(precision, byDecimals);
    if (keep < 0) {
        kept.clear();
    } else if (roundDigits(kept, static_cast<size_t>(keep))) {
        ++exponent;
        if (static_cast<int>(kept.size()) > keep && keep > 0)
            kept.pop_back();
    }

    const QString sign =
        negative && kept.find_first_not_of('0') != std::string::npos ? QStringLiteral("-") : QString();
    if (exponent + 1 > precision) {
        // Too many digits before the point for the precision: scientific, without trailing zeros.
        while (kept.size() > 1 && kept.back() == '0')
            kept.pop_back();
        QString text = sign + QLatin1Char(kept[0]);
        if (kept.size() > 1)
            text += locale.decimalPoint() + QString::fromLatin1(kept.c_str() + 1);
        return text + QStringLiteral("E") + QString::number(exponent);
    }
    // Place the kept digits against the point, then pad the decimals with zeros.
    QString whole;
    QString fraction;
    for (int i = 0; i < static_cast<int>(kept.size()); ++i) {
        const int position = exponent - i; // power of ten of this digit
        (position >= 0 ? whole : fraction) += QLatin1Char(kept[i]);
    }
    if (exponent < 0) {
        fraction.prepend(QString(-exponent - 1, u'0'));
        whole = QStringLiteral("0");
    } else if (whole.size() < exponent + 1) {
        whole += QString(exponent + 1 - whole.size(), u'0');
    }
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    fraction = fraction.left(digits);
    fraction += QString(digits - fraction.size(), u'0');
    QString text = sign + whole;
    if (digits > 0)
        text += locale.decimalPoint() + fraction;
    return text;
}

} // namespace automation
