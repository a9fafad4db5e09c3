#pragma once
// What a number format says about the numbers it shows: a date, a time, money, a percentage...
// Callers use it to turn a cell's serial number into a date or to keep a currency column apart.

#include <QString>
#include <cstdint>

namespace book {

enum class NumberStyle { General, Date, Time, DateTime, Currency, Percent, Other };

inline bool isDateOrTime(NumberStyle s) {
    return s == NumberStyle::Date || s == NumberStyle::Time || s == NumberStyle::DateTime;
}

// The en-US text of a built-in format number (0-49), or an empty string for numbers without one.
QString builtInFormatString(uint16_t formatId);
// The style of a built-in format number; locale-dependent date formats (27-36, 50-58) count as dates.
NumberStyle builtInNumberStyle(uint16_t formatId);
// The style of a format string. Date and time codes (d m y h s, AM/PM, [h] [mm] [ss]) count only outside
// quotes, escapes and other brackets; money is a currency symbol anywhere or a [$sym-locale] block.
NumberStyle classifyFormatString(const QString& format);

} // namespace book
