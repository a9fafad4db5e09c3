/*
 * Turns what a dataset holds into the types a program asks for, and turns values handed in by a
 * program or typed by a user into the form a field stores. Reads start at value(), which asks the
 * owning dataset; the readers for doubles, integers and dates then branch on the type actually
 * held, which may differ from the declared field type. Writes go through convert() and only then
 * to the dataset. Parsing and plain formatting share one locale setup, and text or a value that
 * cannot be converted ends in a DatasetError naming the field.
 */
#include "dataset/Field.h"

#include "dataset/Dataset.h"
#include "dataset/DatasetError.h"

#include <QLocale>
#include <array>
#include <cmath>
#include <limits>
#include <monetary.h>

namespace dataset {

namespace {

// Numbers are written without group separators, so 1234567 appears as 1234567 in an edit cell. The
// option affects writing only; parsing with this locale still accepts grouped digits.
QLocale userLocale() {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

bool isInteger32(FieldType type) {
    return type == FieldType::ftSmallint || type == FieldType::ftInteger || type == FieldType::ftWord ||
           type == FieldType::ftAutoInc;
}

// ftDate and ftTime are left out on purpose: convert() passes a QDateTime straight through for the
// types named here, while those two must first be cut down to their date or time part.
bool isDateTimeType(FieldType type) {
    return type == FieldType::ftDateTime || type == FieldType::ftTimeStamp;
}

// Bool is not counted as a number, so callers that accept it test for it separately.
bool isNumberVariant(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return v.metaType() == QMetaType::fromType<Bcd>();
    }
}

// Bcd is a custom metatype that needs its own conversion. A 64-bit integer beyond 2^53 may lose
// its last digits here, which is why convert() reads such values again from the input.
double numberOf(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<Bcd>())
        return v.value<Bcd>().toDouble();
    return v.toDouble();
}

constexpr double kSecondsPerDay = 86400.0;

// Whole days since zeroDateTime(), with the time of day as the fraction. 1899-12-31 06:00 gives
// 1.25, and 1899-12-29 06:00 gives -1 - 0.25 = -1.25, not -0.75.
double dateTimeToDays(const QDateTime& dt) {
    const QDateTime zero = zeroDateTime();
    const double days = static_cast<double>(zero.date().daysTo(dt.date()));
    const double fraction = dt.time().msecsSinceStartOfDay() / (kSecondsPerDay * 1000.0);
    // Before the zero date the fraction counts away from zero, as the date arithmetic defines it.
    return days < 0 ? days - fraction : days + fraction;
}

} // namespace

// Day 0 of the date arithmetic. A null date also reads as this value, and a bare time is placed on
// this day.
QDateTime zeroDateTime() {
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

Field::Field(Dataset& owner, int index, FieldDef def)
    : owner_(owner)
    , index_(index)
    , def_(std::move(def)) {}

// The dataset may offer a pointer to the held value; when that is null, the value is asked for
// through fieldValue() instead.
QVariant Field::value() const {
    if (const QVariant* held = owner_.storedFieldValue(index_))
        return *held;
    return owner_.fieldValue(index_);
}

// With this, a cell holding only spaces in an integer column makes asInteger() return 0 instead of
// failing to parse. In a text field the spaces are data and stay.
QVariant Field::storedValue() const {
    QVariant v = value();
    // A blank text in a column of numbers or dates is a blank cell: it reads as null.
    if (!isTextType(type()) && v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty())
        return {};
    return v;
}

bool Field::isNull() const {
    return value().isNull();
}

// Always throws. Callers depend on that: several have no return statement after the call.
void Field::conversionError(const QString& text, const QString& what) const {
    // The three arguments go in with a single arg() call, so a %1 or %2 typed by the user inside
    // the text is not itself replaced.
    throw DatasetError(QStringLiteral("\u201C%1\u201D is not a valid %2 for field \u201C%3\u201D").arg(text, what, name()));
}

// Empty text is an error here, not zero; a caller that wants blank to mean null must test for it
// first.
double Field::textToDouble(const QString& text) const {
    bool ok = false;
    const double result = userLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        conversionError(text, QStringLiteral("floating point value"));
    return result;
}

// Tries the user's own formats before ISO, so an ambiguous text is read in the order the user's
// locale gives day and month. A date without a time becomes midnight.
QDateTime Field::textToDateTime(const QString& input) const {
    const QString text = input.trimmed();
    const QLocale locale = userLocale();
    // Two-digit years of short formats fall in 1950..2049 rather than in Qt's 1900s.
    auto windowed = [](const QString& format, QDateTime dt) {
        // A yyyy format also contains yy, hence the second test. A year typed as 49 is parsed as
        // 1949 and moved to 2049, while 50 stays 1950.
        if (format.contains(QStringLiteral("yy")) && !format.contains(QStringLiteral("yyyy")) &&
            dt.date().year() < 1950)
            dt = dt.addYears(100);
        return dt;
    };
    if (!text.isEmpty()) {
        for (auto kind : {QLocale::ShortFormat, QLocale::LongFormat}) {
            const QString format = locale.dateTimeFormat(kind);
            const QDateTime dt = locale.toDateTime(text, format);
            if (dt.isValid())
                return windowed(format, dt);
        }
        for (auto kind : {QLocale::ShortFormat, QLocale::LongFormat}) {
            const QString format = locale.dateFormat(kind);
            const QDate date = locale.toDate(text, format);
            if (date.isValid())
                return windowed(format, QDateTime(date, QTime(0, 0)));
        }
        QDateTime iso = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (iso.isValid())
            return iso;
        const QDate isoDate = QDate::fromString(text, Qt::ISODate);
        if (isoDate.isValid())
            return QDateTime(isoDate, QTime(0, 0));
    }
    // Reports the text as it was entered, before trimming.
    conversionError(input, QStringLiteral("date and time"));
}

// Dates read as days since the zero date and Booleans as 1 or 0. The first block only saves
// copying for values held as double or Bcd; other values take the general path below.
double Field::asDouble() const {
    if (!isTextType(type())) { // the common case, without the checks (and copies) a text needs
        if (const QVariant* held = owner_.storedFieldValue(index_)) {
            if (held->typeId() == QMetaType::Double)
                return *static_cast<const double*>(held->constData());
            if (held->metaType() == QMetaType::fromType<Bcd>())
                return static_cast<const Bcd*>(held->constData())->toDouble();
        }
    }
    const QVariant v = storedValue();
    // Comes before the null test, so a null in a text field fails to parse as an empty text,
    // whereas a null in a number field reads as 0.
    if (isTextType(type()) || v.typeId() == QMetaType::QString)
        return textToDouble(v.toString());
    if (v.isNull())
        return 0.0;
    if (isNumberVariant(v))
        return numberOf(v);
    if (v.typeId() == QMetaType::QDateTime)
        return dateTimeToDays(v.toDateTime());
    if (v.typeId() == QMetaType::QDate)
        return dateTimeToDays(QDateTime(v.toDate(), QTime(0, 0)));
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1.0 : 0.0;
    throw DatasetError(QStringLiteral("Field \u201C%1\u201D (%2) cannot be read as a floating point value")
                           .arg(name(), fieldTypeName(type())));
}

QDateTime Field::asDateTime() const {
    // Numeric fields are kept off this short path so that they reach the refusal below.
    if (!isTextType(type()) && !isNumericType(type())) { // the common case, without a copy
        const QVariant* held = owner_.storedFieldValue(index_);
        if (held && held->typeId() == QMetaType::QDateTime)
            return *static_cast<const QDateTime*>(held->constData());
    }
    const QVariant v = storedValue();
    if (isTextType(type()) || v.typeId() == QMetaType::QString)
        return textToDateTime(v.toString());
    // Stands before the null test: a numeric field is refused as a date even when its cell is
    // null.
    if (isNumericType(type()) || isNumberVariant(v))
        throw DatasetError(
            QStringLiteral("Field \u201C%1\u201D holds numbers (%2) and cannot be read as a date and time")
                .arg(name(), fieldTypeName(type())));
    if (v.isNull())
        return zeroDateTime();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    if (v.typeId() == QMetaType::QTime)
        return QDateTime(zeroDateTime().date(), v.toTime());
    throw DatasetError(QStringLiteral("Field \u201C%1\u201D (%2) cannot be read as a date and time")
                           .arg(name(), fieldTypeName(type())));
}

// Numbers are rounded, but text must already be a whole number: the number 2.6 reads as 3, while
// the same value as text is refused.
int Field::asInteger() const {
    const QVariant v = storedValue();
    if (isTextType(type()) || v.typeId() == QMetaType::QString) {
        bool ok = false;
        const int result = userLocale().toInt(v.toString().trimmed(), &ok);
        if (!ok)
            conversionError(v.toString(), QStringLiteral("integer value"));
        return result;
    }
    if (v.isNull())
        return 0;
    if (isNumberVariant(v) || v.typeId() == QMetaType::Bool) {
        // In the default rounding mode halves go to the even neighbour, so 2.5 gives 2 and 3.5
        // gives 4. The range is checked after rounding: 2147483647.4 still fits, 2147483647.5 does
        // not.
        const double rounded = std::nearbyint(numberOf(v));
        if (rounded > std::numeric_limits<int>::max() || rounded < std::numeric_limits<int>::min())
            throw DatasetError(QStringLiteral("The value %1 of field \u201C%2\u201D does not fit in a 32-bit integer")
                                   .arg(textOf(v), name()));
        return static_cast<int>(rounded);
    }
    throw DatasetError(
        QStringLiteral("Field \u201C%1\u201D (%2) cannot be read as an integer").arg(name(), fieldTypeName(type())));
}

Bcd Field::asBcd() const {
    const QVariant v = value();
    if (v.metaType() == QMetaType::fromType<Bcd>())
        return v.value<Bcd>();
    if (v.isNull() && !isTextType(type()))
        return Bcd();
    return convert(v.isNull() ? QVariant(QString()) : v).value<Bcd>();
}

QString Field::asString() const {
    return textOf(value());
}

// DatasetModel uses this for display and textOf() for editing, so a currency cell opens for
// editing as a plain number that convert() can parse.
QString Field::displayText(const QVariant& v) const {
    if (def_.currency && !v.isNull() && isNumberVariant(v))
        return currencyText(numberOf(v));
    return textOf(v);
}

// strfmon follows the monetary locale of the C library, not QLocale, and writes in that locale's
// encoding. It returns -1 when the result does not fit the buffer; such amounts, like infinities
// and NaN, fall back to plain text.
QString currencyText(double amount) {
    if (std::isfinite(amount)) {
        std::array<char, 512> text{};
        if (::strfmon(text.data(), text.size(), "%n", amount) >= 0)
            return QString::fromLocal8Bit(text.data());
    }
    return Field::textOf(amount);
}

QString Field::textOf(const QVariant& v) {
    if (v.isNull())
        return {};
    const QLocale locale = userLocale();
    if (v.metaType() == QMetaType::fromType<Bcd>())
        return v.value<Bcd>().toPlainString(locale.decimalPoint());
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 shows as 0.3, not
        // 0.30000000000000004.
        return locale.toString(v.toDouble(), 'g', 15);
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // Midnight is shown as a bare date, which textToDateTime() reads back as midnight.
        if (dt.time() == QTime(0, 0))
            return locale.toString(dt.date(), QLocale::ShortFormat);
        return locale.toString(dt, QLocale::ShortFormat);
    }
    case QMetaType::QDate:
        return locale.toString(v.toDate(), QLocale::ShortFormat);
    case QMetaType::QTime:
        return locale.toString(v.toTime(), QLocale::ShortFormat);
    case QMetaType::Bool:
        // Fixed words in every locale; convert() accepts both, ignoring case.
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

QVariant Field::convert(const QVariant& input) const {
    using enum FieldType;
    // A value already in the form the field holds passes straight through: the common case of values a
    // program computes.
    switch (input.typeId()) {
    case QMetaType::Double:
        if (type() == ftFloat)
            return input;
        break;
    case QMetaType::QDateTime:
        if (isDateTimeType(type()) && static_cast<const QDateTime*>(input.constData())->isValid())
            return input;
        break;
    case QMetaType::QString: {
        const auto& text = *static_cast<const QString*>(input.constData());
        // Text longer than the field does not pass here; it goes on to be cut to size below. A
        // size of zero or less means no limit.
        if (isTextType(type()) && !text.isNull() && (def_.size <= 0 || text.size() <= def_.size))
            return input;
        break;
    }
    default:
        if (isFixedPoint(type()) && input.metaType() == QMetaType::fromType<Bcd>())
            return input;
        break;
    }
    const bool fromText = input.typeId() == QMetaType::QString;
    // Blank text clears a field of numbers, dates or Booleans to null, but is kept as text in a
    // text field.
    if (input.isNull() || (fromText && !isTextType(type()) && input.toString().trimmed().isEmpty()))
        return {};
    const FieldType t = type();

    if (isTextType(t)) {
        QString text = textOf(input);
        if (def_.size > 0 && text.size() > def_.size) {
            // Size counts UTF-16 units. With size 5, four letters followed by an emoji make 6
            // units; unit 4 is the first half of the emoji, so only the four letters are kept.
            qsizetype keep = def_.size;
            if (text.at(keep - 1).isHighSurrogate())
                --keep; // never split a character in two
            text.truncate(keep);
        }
        return text;
    }
    if (isFixedPoint(t)) {
        if (input.metaType() == QMetaType::fromType<Bcd>())
            return input;
        if (fromText) {
            const QLocale locale = userLocale();
            QString text = input.toString().trimmed();
            // Group separators must go before the decimal point is replaced. German 1.234,56
            // becomes 1234,56 and then 1234.56; in the other order both points would be removed,
            // giving 123456.
            text.remove(locale.groupSeparator());
            text.replace(locale.decimalPoint(), QStringLiteral("."));
            try {
                return QVariant::fromValue(Bcd::fromString(text));
            } catch (const DatasetError&) {
                // Replaces the parser's own error with one that names this field and quotes the
                // text as entered.
                conversionError(input.toString(), QStringLiteral("fixed-point value"));
            }
        }
        if (isNumberVariant(input) || input.typeId() == QMetaType::Bool) {
            // Int and LongLong are scaled as integers, without a detour through double that could
            // lose digits. The bound is checked first because a signed overflow in the
            // multiplication would be undefined.
            if (input.typeId() == QMetaType::LongLong || input.typeId() == QMetaType::Int) {
                const qlonglong whole = input.toLongLong();
                if (whole > 922337203685477LL || whole < -922337203685477LL)
                    conversionError(input.toString(), QStringLiteral("fixed-point value"));
                return QVariant::fromValue(Bcd::fromRaw(whole * Bcd::kScale));
            }
            try {
                return QVariant::fromValue(Bcd::fromDouble(numberOf(input)));
            } catch (const DatasetError&) {
                conversionError(textOf(input), QStringLiteral("fixed-point value"));
            }
        }
    }
    if (t == ftFloat) {
        if (fromText)
            return textToDouble(input.toString());
        if (isNumberVariant(input) || input.typeId() == QMetaType::Bool)
            return numberOf(input);
        conversionError(textOf(input), QStringLiteral("floating point value"));
    }
    if (isInteger32(t) || t == ftLargeint) {
        qlonglong whole = 0;
        if (fromText) {
            bool ok = false;
            whole = userLocale().toLongLong(input.toString().trimmed(), &ok);
            if (!ok)
                conversionError(input.toString(), QStringLiteral("integer value"));
        } else if (isNumberVariant(input) || input.typeId() == QMetaType::Bool) {
            const double rounded = std::nearbyint(numberOf(input));
            // Written as a negation so that NaN, which fails every comparison, is refused along
            // with infinities and values too large to cast to qlonglong.
            if (!(std::fabs(rounded) < 9.2e18))
                conversionError(textOf(input), QStringLiteral("integer value"));
            // A 64-bit input is taken directly, not from its rounded double: 9007199254740993
            // would otherwise be stored as 9007199254740992.
            whole =
                input.typeId() == QMetaType::LongLong ? input.toLongLong() : static_cast<qlonglong>(rounded);
        } else {
            conversionError(textOf(input), QStringLiteral("integer value"));
        }
        if (t == ftLargeint)
            return whole;
        // The limits apply after rounding. For ftSmallint, 32767.4 becomes 32767 and is stored,
        // while 32768 is refused. The result is then held as an int, whereas ftLargeint keeps a
        // qlonglong.
        const qlonglong low = t == ftWord ? 0 : (t == ftSmallint ? -32768 : std::numeric_limits<int>::min());
        const qlonglong high =
            t == ftWord ? 65535 : (t == ftSmallint ? 32767 : std::numeric_limits<int>::max());
        if (whole < low || whole > high)
            conversionError(textOf(input), QStringLiteral("%1 value").arg(fieldTypeName(t)));
        return static_cast<int>(whole);
    }
    // Each accepted input first becomes a full QDateTime, with midnight or the zero date filling
    // the absent part; ftDate and ftTime then keep only their own half.
    if (isDateTimeType(t) || t == ftDate || t == ftTime) {
        QDateTime dt;
        if (fromText)
            dt = textToDateTime(input.toString());
        else if (input.typeId() == QMetaType::QDateTime)
            dt = input.toDateTime();
        else if (input.typeId() == QMetaType::QDate)
            dt = QDateTime(input.toDate(), QTime(0, 0));
        else if (input.typeId() == QMetaType::QTime)
            dt = QDateTime(zeroDateTime().date(), input.toTime());
        else
            conversionError(textOf(input), QStringLiteral("date and time"));
        if (t == ftDate)
            return dt.date();
        if (t == ftTime)
            return dt.time();
        return dt;
    }
    if (t == ftBoolean) {
        if (input.typeId() == QMetaType::Bool)
            return input;
        // Any number other than zero counts as true, so 0.5 does as well.
        if (isNumberVariant(input))
            return numberOf(input) != 0.0;
        const QString text = input.toString().trimmed().toLower();
        if (text == u"true" || text == u"yes" || text == u"1")
            return true;
        if (text == u"false" || text == u"no" || text == u"0")
            return false;
        conversionError(input.toString(), QStringLiteral("Boolean value"));
    }
    return input;
}

// Conversion comes first, so a refused value throws before the dataset is asked to change
// anything.
void Field::setValue(const QVariant& input) {
    owner_.setFieldValue(index_, convert(input));
}

} // namespace dataset
