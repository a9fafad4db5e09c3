#pragma once
// Conversions between spreadsheet serial numbers (days since the workbook's epoch) and dates.

#include <QDateTime>

namespace book {

// The date and time a serial number stands for, as a UTC QDateTime (the workbook has no time zone),
// rounded to the millisecond. The 1900 system counts the 29 February 1900 that never was: serial 60
// gives an invalid QDateTime, serials below 61 are shifted by one day. Serials from 0 to 1 are times of
// day on 1899-12-30 (1900 system) or 1904-01-01. Negative, non-finite and beyond-9999 serials give an
// invalid QDateTime.
QDateTime serialToDateTime(double serial, bool is1904);
// Whether serialToDateTime gives a valid date for the serial (cheaper than asking it).
bool isDateSerial(double serial, bool is1904);

// The inverse of serialToDateTime for valid dates after the epoch.
double dateTimeToSerial(const QDateTime& dateTime, bool is1904);

} // namespace book
