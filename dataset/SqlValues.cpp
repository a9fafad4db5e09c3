/*
 * Converts values between the forms a database column delivers and the forms dataset fields hold.
 * On reading, fromSqlValue picks the conversion by field type, with dateTimeOf turning the several
 * shapes a date can arrive in into one. On writing, toSqlValue goes mainly by the type of the
 * value itself and gives fixed-point, date and time values as text. Nothing here keeps state, so
 * the functions can be called in any order.
 */
#include "dataset/SqlValues.h"

#include "dataset/Bcd.h"
#include "dataset/DatasetError.h"

#include <QDateTime>

namespace dataset {

namespace {

// Takes a date-time as it is and puts a bare date at midnight; anything else is parsed as ISO
// text. Callers have already dealt with null.
QDateTime dateTimeOf(const QVariant& raw) {
    if (raw.typeId() == QMetaType::QDateTime)
        return raw.toDateTime();
    if (raw.typeId() == QMetaType::QDate)
        return QDateTime(raw.toDate(), QTime(0, 0));
    const QString text = raw.toString().trimmed();
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Second try for text with a space between date and time: "2024-03-05 14:07:09" becomes
    // "2024-03-05T14:07:09".
    if (!dt.isValid())
        dt = QDateTime::fromString(QString(text).replace(u' ', u'T'), Qt::ISODateWithMs);
    if (!dt.isValid())
        throw DatasetError(QStringLiteral("The database holds \u201C%1\u201D where a date and time belongs").arg(text));
    return dt;
}

} // namespace

QVariant fromSqlValue(FieldType type, const QVariant& raw) {
    using enum FieldType;
    if (raw.isNull())
        return {};
    if (isFixedPoint(type)) {
        // Integers go to Bcd through their decimal text, not through double, which cannot hold
        // every integer above 2^53 exactly.
        if (raw.typeId() == QMetaType::LongLong || raw.typeId() == QMetaType::Int)
            return QVariant::fromValue(Bcd::fromString(QString::number(raw.toLongLong())));
        if (raw.typeId() == QMetaType::Double)
            return QVariant::fromValue(Bcd::fromDouble(raw.toDouble()));
        return QVariant::fromValue(Bcd::fromString(raw.toString()));
    }
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return raw.toInt();
    case ftLargeint:
        return raw.toLongLong();
    case ftFloat:
        return raw.toDouble();
    case ftBoolean:
        return raw.toBool();
    case ftDateTime:
    case ftTimeStamp:
        return dateTimeOf(raw);
    case ftDate:
        return dateTimeOf(raw).date();
    case ftTime:
        return raw.typeId() == QMetaType::QTime
                   ? raw.toTime()
                   : QTime::fromString(raw.toString().trimmed(), Qt::ISODateWithMs);
    default:
        break;
    }
    if (isTextType(type))
        return raw.toString();
    return raw;
}

// Written out by hand: a batch formats thousands of these, and the general formatters cost more than the
// insert itself. Years outside 0-9999 do not occur in a date-time column.
int formatDateTime(const QDateTime& value, char (&out)[24]) {
    int year = 0, month = 0, day = 0;
    value.date().getDate(&year, &month, &day); // once: each of year(), month(), day() works it all out
    const int ms = value.time().msecsSinceStartOfDay();
    // Fills the field from its last digit backwards, padding with zeros: digits(5, 3, 2) puts '3'
    // in out[6], then '0' in out[5].
    const auto digits = [&out](int at, int number, int width) {
        for (int i = at + width - 1; i >= at; --i, number /= 10)
            out[i] = static_cast<char>('0' + number % 10);
    };
    digits(0, year, 4);
    out[4] = '-';
    digits(5, month, 2);
    out[7] = '-';
    digits(8, day, 2);
    out[10] = 'T';
    // For 14:07:09.005, ms is 50829005: the divisions give 14, then 847 % 60 = 7, then 50829 % 60
    // = 9, and the remainder 5 is written "005".
    digits(11, ms / 3600000, 2);
    out[13] = ':';
    digits(14, ms / 60000 % 60, 2);
    out[16] = ':';
    digits(17, ms / 1000 % 60, 2);
    out[19] = '.';
    digits(20, ms % 1000, 3);
    // No NUL is written after the text, so callers must use this length.
    return 23;
}

QString dateTimeText(const QDateTime& value) {
    char text[24];
    return QString::fromLatin1(text, formatDateTime(value, text));
}

QVariant toSqlValue(FieldType type, const QVariant& value) {
    if (value.isNull())
        return QVariant(QMetaType::fromType<QString>());
    // The second test catches a Bcd held in a field of another type, which would otherwise leave
    // the switch below unconverted.
    if (isFixedPoint(type) || value.metaType() == QMetaType::fromType<Bcd>()) {
        // Text on both back ends: NUMERIC(19,4) takes it exactly, SQLite keeps it as it is.
        return value.value<Bcd>().toString();
    }
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return dateTimeText(value.toDateTime());
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    default:
        return value;
    }
}

FieldType fieldTypeOfColumn(QMetaType columnType) {
    using enum FieldType;
    switch (columnType.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        return ftInteger;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return ftLargeint;
    case QMetaType::Double:
    case QMetaType::Float:
        return ftFloat;
    case QMetaType::Bool:
        return ftBoolean;
    case QMetaType::QDateTime:
        return ftDateTime;
    case QMetaType::QDate:
        return ftDate;
    case QMetaType::QTime:
        return ftTime;
    case QMetaType::QByteArray:
        return ftBlob;
    case QMetaType::QString:
        return ftWideString;
    default:
        return ftVariant;
    }
}

} // namespace dataset
