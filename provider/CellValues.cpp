/*
 * Turns workbook cells into the classes, dates and texts the provider works with, and reads date
 * texts back. A CellClassifier picks a ValueClass from a cell's kind and number format, and
 * cellText then writes the cell by that class, through numberText or isoText where needed.
 * sqlDateTimeText writes the fixed form that parseDateTimeText tries first. The classifier holds a
 * reference to the workbook, which must outlive it, and fills its style cache from const methods
 * without a lock, so one classifier must not be shared between threads.
 */
#include "provider/CellValues.h"

#include "book/DateTime.h"
#include "book/Workbook.h"

#include <QLocale>
#include <charconv>
#include <string>
#include <string_view>

namespace provider {

CellClassifier::CellClassifier(const book::Workbook& book)
    : book_(book)
    , is1904_(book.dateSystem1904()) {}

book::NumberStyle CellClassifier::style(uint16_t xfIndex) const {
    if (xfIndex >= styles_.size())
        styles_.resize(static_cast<size_t>(xfIndex) + 1, 0);
    int8_t& slot = styles_[xfIndex];
    // The shift by one keeps a style whose own value is 0 from looking like an empty slot, which
    // would be looked up again for each cell.
    if (slot == 0)
        slot = static_cast<int8_t>(static_cast<int>(book_.numberStyle(xfIndex)) + 1);
    return static_cast<book::NumberStyle>(slot - 1);
}

QDateTime CellClassifier::dateOf(const book::Cell& cell) const {
    return book::serialToDateTime(cell.number(), is1904_);
}

ValueClass CellClassifier::classify(const book::Cell& cell) const {
    switch (cell.kind()) {
    case book::CellKind::Number: {
        const book::NumberStyle s = style(cell.xfIndex());
        if (book::isDateOrTime(s))
            // A date format on a number that is no date (negative, the 29 February 1900 that never was)
            // leaves it a plain number.
            return book::isDateSerial(cell.number(), is1904_) ? ValueClass::Date : ValueClass::Number;
        return s == book::NumberStyle::Currency ? ValueClass::Currency : ValueClass::Number;
    }
    case book::CellKind::Text:
        return ValueClass::Text;
    case book::CellKind::Boolean:
        return ValueClass::Boolean;
    case book::CellKind::Empty:
    case book::CellKind::Error:
        break;
    }
    return ValueClass::None;
}

QString numberText(double value) {
    // The shortest digits that read back as the same double, then written out plainly for exponents from -6
    // to 20, as JavaScript prints numbers: "900000", not "9e+05"; "1e-07" and "1e+21" keep their exponent.
    char buffer[32];
    // The longest output has 24 characters, as in "-1.7976931348623157e+308", so the buffer
    // suffices and the error code need not be looked at.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    const std::string_view text(buffer, size_t(end - buffer));
    const size_t e = text.find('e');
    int exponent = 0;
    if (e == std::string_view::npos) // inf, nan
        return QString::fromLatin1(text.data(), qsizetype(text.size()));
    const char* power = text.data() + e + 1;
    // from_chars accepts a minus sign but no plus. With the plus left in, exponent would stay 0
    // and "9e+05" would come out as "9".
    if (*power == '+')
        ++power;
    std::from_chars(power, end, exponent);
    if (exponent < -6 || exponent > 20)
        return QString::fromLatin1(text.data(), qsizetype(text.size()));
    const bool negative = text.front() == '-';
    std::string digits;
    for (const char c : text.substr(0, e))
        if (c >= '0' && c <= '9')
            digits += c;
    std::string plain = negative ? "-" : "";
    const int count = int(digits.size());
    // The point belongs behind digit exponent + 1. 0.05 has digits "5" and exponent -2, giving
    // "0." + "0" + "5"; 900000 has "9" and 5, so five zeros follow; 42.5 has "425" and 1, which
    // splits into "42" and "5".
    if (exponent < 0)
        plain += "0." + std::string(size_t(-exponent - 1), '0') + digits;
    else if (exponent >= count - 1)
        plain += digits + std::string(size_t(exponent - count + 1), '0');
    else
        plain += digits.substr(0, size_t(exponent + 1)) + '.' + digits.substr(size_t(exponent + 1));
    return QString::fromLatin1(plain.data(), qsizetype(plain.size()));
}

QString isoText(const QDateTime& value, bool is1904) {
    const QTime time = value.time();
    const bool wholeDay = time.msecsSinceStartOfDay() == 0;
    const QDate epochDay = is1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    const QString timeFormat = time.msec() != 0 ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss");
    // Tested before the epoch day, so that midnight on 1899-12-30 is written as that date and not
    // as "00:00:00".
    if (wholeDay)
        return value.date().toString(Qt::ISODate);
    if (value.date() == epochDay)
        return time.toString(timeFormat);
    return value.date().toString(Qt::ISODate) + u'T' + time.toString(timeFormat);
}

QString sqlDateTimeText(const QDateTime& value) {
    return value.toString(value.time().msec() != 0 ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                                   : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace {

// "yyyy-MM-dd HH:mm:ss" with optional ".zzz", the form date columns give SQL; read digit by digit
// because result sets can hold many of them.
QDateTime parseCanonical(const QString& text) {
    const qsizetype n = text.size();
    // The lengths without and with milliseconds. Once they are checked, the fixed indexes below
    // all lie inside the text.
    if (n != 19 && n != 23)
        return {};
    auto digits = [&text](qsizetype at, qsizetype count, int& out) {
        out = 0;
        for (qsizetype i = at; i < at + count; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            out = out * 10 + (c - u'0');
        }
        return true;
    };
    int y, mo, d, h, mi, s, ms = 0;
    if (text[4] != u'-' || text[7] != u'-' || text[10] != u' ' || text[13] != u':' || text[16] != u':' ||
        !digits(0, 4, y) || !digits(5, 2, mo) || !digits(8, 2, d) || !digits(11, 2, h) ||
        !digits(14, 2, mi) || !digits(17, 2, s))
        return {};
    if (n == 23 && (text[19] != u'.' || !digits(20, 3, ms)))
        return {};
    const QDate date(y, mo, d);
    const QTime time(h, mi, s, ms);
    // Digits in the right places may still name no date or time, such as 30 February or 25:00:00;
    // the result is then invalid.
    return date.isValid() && time.isValid() ? QDateTime(date, time) : QDateTime();
}

} // namespace

QDateTime parseDateTimeText(const QString& input) {
    if (const QDateTime fast = parseCanonical(input); fast.isValid())
        return fast;
    const QString text = input.trimmed();
    static const char* const dateTimeFormats[] = {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss",
                                                  "yyyy-MM-dd HH:mm"};
    QString spaced = text;
    // With the "T" turned into a space, one list of formats serves both spellings. Index 10 is the
    // place right behind a ten-character date.
    if (spaced.size() > 10 && spaced[10] == u'T')
        spaced[10] = u' ';
    for (const char* format : dateTimeFormats) {
        const QDateTime dt = QDateTime::fromString(spaced, QString::fromLatin1(format));
        if (dt.isValid())
            return dt;
    }
    const QDate date = QDate::fromString(text, Qt::ISODate);
    // The length test keeps a date with something after it from being read as a whole day.
    if (date.isValid() && text.size() == 10)
        return QDateTime(date, QTime(0, 0));
    static const char* const timeFormats[] = {"HH:mm:ss.zzz", "HH:mm:ss", "HH:mm"};
    // A time alone is put on 1899-12-30, the day for which isoText leaves the date out in the 1900
    // date system.
    for (const char* format : timeFormats) {
        const QTime time = QTime::fromString(text, QString::fromLatin1(format));
        if (time.isValid())
            return QDateTime(QDate(1899, 12, 30), time);
    }
    return {};
}

// cls must be what classify gave for this same cell, because it alone decides which accessor is
// called; the cell's kind is not checked again here.
QString cellText(const book::Cell& cell, ValueClass cls, const CellClassifier& classifier) {
    switch (cls) {
    case ValueClass::Number:
    case ValueClass::Currency:
        return numberText(cell.number());
    case ValueClass::Date:
        return isoText(classifier.dateOf(cell), classifier.is1904());
    case ValueClass::Boolean:
        return cell.boolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case ValueClass::Text:
        return cell.text();
    case ValueClass::None:
        break;
    }
    return {};
}

} // namespace provider
