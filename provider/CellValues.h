#pragma once
// How the provider sees a cell: the class of value it holds (for column typing) and its value as text,
// number or date in the forms SQL and the text columns use.

#include "book/Cell.h"
#include "book/NumberFormat.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <vector>

namespace book {
class Workbook;
}

namespace provider {

// Empty and error cells hold None: they read as NULL.
enum class ValueClass : uint8_t { None, Number, Currency, Date, Boolean, Text };

// Classifies cells by kind and number format; remembers the style of each format (XF) it has seen.
class CellClassifier {
public:
    explicit CellClassifier(const book::Workbook& book);

    ValueClass classify(const book::Cell& cell) const;
    book::NumberStyle style(uint16_t xfIndex) const;
    bool is1904() const { return is1904_; }
    // The date of a number cell with a date format; invalid when the serial is no real date.
    QDateTime dateOf(const book::Cell& cell) const;

private:
    const book::Workbook& book_;
    bool is1904_;
    mutable std::vector<int8_t> styles_; // NumberStyle + 1 by XF index; 0 = not looked up yet
};

// The shortest text that reads back as the same double, without an exponent from 1e-6 to below 1e21
// ("0.1", "42", "900000", "1e+21").
QString numberText(double value);
// ISO 8601 without loss: "2006-01-02" for a whole day, "12:30:00" for a time on the epoch day,
// "2006-01-02T12:30:00" otherwise; milliseconds only when there are some.
QString isoText(const QDateTime& value, bool is1904);
// How a typed date column hands dates to SQL: "yyyy-MM-dd HH:mm:ss", ".zzz" added when there are ms.
QString sqlDateTimeText(const QDateTime& value);
// Reads dates as SQL or a user writes them: "2006-01-02", "2006-01-02 12:30[:00[.000]]" (or with "T"),
// "12:30[:00]". Invalid when the text is none of these.
QDateTime parseDateTimeText(const QString& text);
// The text a cell gives in a text column: numbers shortest, dates ISO 8601, TRUE/FALSE; a null QString
// for empty and error cells.
QString cellText(const book::Cell& cell, ValueClass cls, const CellClassifier& classifier);

} // namespace provider
