/*
 * Carries values between cells and SQL in both directions. readValue gives what a column shows for
 * a cell, sameAsRead compares a statement's value with that, and mixedEntry turns a text written
 * to a mixed column back into a number, Boolean or date. mixedEntry relies on numberText and
 * isoText, the same functions that produce the column's text, to prove that nothing is lost.
 */
#include "provider/ColumnValues.h"

#include "book/DateTime.h"
#include "book/Workbook.h"
#include "provider/SqliteApi.h"

#include <QLocale>
#include <cmath>

namespace provider {

SqlValue readValue(const TableColumn& column, const book::Cell& cell, const CellClassifier& classifier) {
    // In a typed column a cell of another kind, such as text among numbers, falls through to NULL.
    switch (column.valueClass) {
    case ValueClass::Number:
    case ValueClass::Currency:
        if (cell.kind() == book::CellKind::Number)
            return cell.number();
        break;
    case ValueClass::Date:
        if (cell.kind() == book::CellKind::Number)
            return sqlDateTimeText(classifier.dateOf(cell));
        break;
    case ValueClass::Boolean:
        if (cell.kind() == book::CellKind::Boolean)
            return qint64(cell.boolean() ? 1 : 0);
        break;
    case ValueClass::Text:
        if (cell.kind() == book::CellKind::Text)
            return cell.text();
        break;
    case ValueClass::None: {
        QString text = cellText(cell, classifier.classify(cell), classifier);
        if (!text.isNull())
            return text;
        break;
    }
    }
    return std::monostate{};
}

bool sameAsRead(sqlite3_value* value, const SqlValue& read) {
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        return std::holds_alternative<std::monostate>(read);
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
        const double number = sqlite3_value_double(value);
        if (const double* d = std::get_if<double>(&read))
            return *d == number;
        if (const qint64* i = std::get_if<qint64>(&read))
            return double(*i) == number;
        return false;
    }
    case SQLITE_TEXT: {
        const QString* text = std::get_if<QString>(&read);
        // The text is fetched before its length, since this call may convert it to UTF-16.
        // sqlite3_value_bytes16 counts bytes, hence the division by 2.
        const auto* utf16 = static_cast<const char16_t*>(sqlite3_value_text16(value));
        return text && utf16 && *text == QStringView(utf16, sqlite3_value_bytes16(value) / 2);
    }
    default:
        return false;
    }
}

CellValue mixedEntry(const QString& text, uint16_t xf, const book::Workbook& book) {
    if (book.formatString(xf) == u"@")
        return text; // a text format keeps what is typed as text
    if (text == u"TRUE" || text == u"FALSE")
        return text == u"TRUE";
    bool ok = false;
    const double number = QLocale::c().toDouble(text, &ok);
    // "3.50" parses as 3.5, which is written "3.5", so it stays text. "inf" would survive that
    // comparison, so isfinite has to refuse it.
    if (ok && std::isfinite(number) && numberText(number) == text)
        return book::isDateOrTime(book.numberStyle(xf)) ? CellValue(text) : CellValue(number);
    const QDateTime date = parseDateTimeText(text);
    if (date.isValid()) {
        const bool is1904 = book.dateSystem1904();
        const double serial = book::dateTimeToSerial(QDateTime(date.date(), date.time(), Qt::UTC), is1904);
        // "2006-01-02 12:30:00" parses, but isoText writes it with a "T", so it stays text.
        if (book::isDateSerial(serial, is1904) &&
            isoText(book::serialToDateTime(serial, is1904), is1904) == text)
            return date;
    }
    return text;
}

} // namespace provider
