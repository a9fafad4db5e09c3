#pragma once
// The platform's variant-to-text conversion, as a read cell comes back to the program.

#include "calc/Variant.h"

#include <QLocale>

namespace automation {

// Empty gives "", a number general format with up to 15 significant digits and the locale's decimal
// separator, a text itself, a currency up to four decimals, a date the locale's short date (and long
// time when it has one), a Boolean "True" or "False". An error value cannot become text and raises.
QString variantToText(const calc::Variant& value, const QLocale& locale = QLocale());

// General format of a double: fixed while the number has at most 15 digits before the point and is not
// below 0.00001, else scientific ("1.5E-7", "1E20").
QString generalNumberText(double value, int precision, const QLocale& locale);

} // namespace automation
