#pragma once
// The platform's conversions between numbers and the texts a user types or reads, in the user's locale:
// what the pages use to turn a cell's text into a figure and back.

#include <QLocale>
#include <QString>

namespace automation {

// Text to number: optional sign, digits with the locale's decimal separator, optional exponent; blanks
// around it are allowed, thousands separators are not. Raises "“<text>” is not a valid floating point
// value" otherwise.
double StrToFloat(const QString& text, const QLocale& locale = QLocale());

// Fixed-point text: rounded to at most `precision` significant digits and `digits` decimals, always shown
// with exactly `digits` decimals, the locale's decimal separator, no thousands separators. A number with
// more than `precision` digits before the point comes out in scientific notation ("1.2345679E8").
QString FloatToStrFixed(double value, int precision, int digits, const QLocale& locale = QLocale());

} // namespace automation
