/*
 * Converts doubles and text to and from a fixed-point amount held as a signed 64-bit count of
 * ten-thousandths, so 12.5 is stored as 125000. Both ways in round to four decimals with exact
 * halves going to the even neighbour, and throw DatasetError for input that is malformed or out of
 * range. On the way out, format() writes the digits, toString() wraps them, and toPlainString()
 * trims that result.
 */
#include "dataset/Bcd.h"

#include "dataset/DatasetError.h"

#include <cfenv>
#include <charconv>
#include <cmath>
#include <limits>

namespace dataset {

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

QString outOfRange(const QString& text) {
    return QStringLiteral("\u201C%1\u201D is outside the range of a fixed-point amount "
                          "(at most 922337203685477.5807 either side of zero)")
        .arg(text);
}

} // namespace

// Halves go to even: 0.03125 scales to 312.5 and becomes 312, while 0.09375 scales to 937.5 and
// becomes 938.
Bcd Bcd::fromDouble(double value) {
    // NaN has to be caught here: it compares false with both bounds below and would reach the
    // cast.
    if (!std::isfinite(value))
        throw DatasetError(QStringLiteral("\u201C%1\u201D is not a number that a fixed-point amount can hold")
                               .arg(QString::number(value)));
    // Extended precision for the product so that the one rounding is the only one.
    const long double scaled = static_cast<long double>(value) * static_cast<long double>(kScale);
    // rintl rounds as the mode says (to nearest, halves to even) without nearbyintl's saving and restoring
    // of the whole floating-point environment, which costs more than the rest of a transfer row; it may
    // raise the inexact flag, which nothing here reads.
    const int previousMode = std::fegetround();
    if (previousMode != FE_TONEAREST) // as it nearly always is already
        std::fesetround(FE_TONEAREST);
    const long double rounded = std::rintl(scaled);
    // Restored before the range check, so that a throw cannot leave the caller with a changed
    // mode.
    if (previousMode != FE_TONEAREST)
        std::fesetround(previousMode);
    // Tested before the cast, because converting an out-of-range floating value to an integer is
    // undefined.
    if (rounded >= 9223372036854775807.0L || rounded < -9223372036854775807.0L)
        throw DatasetError(outOfRange(QString::number(value, 'g', 17)));
    return Bcd(static_cast<std::int64_t>(rounded));
}

Bcd Bcd::fromString(const QString& input) {
    const QString text = input.trimmed();
    auto invalid = [&input] {
        return DatasetError(QStringLiteral("\u201C%1\u201D is not a valid fixed-point number").arg(input));
    };
    qsizetype pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'-' || text[pos] == u'+')) {
        negative = text[pos] == u'-';
        ++pos;
    }
    // Magnitude in ten-thousandths as unsigned so that the most negative value still fits.
    std::uint64_t magnitude = 0;
    const std::uint64_t limit = static_cast<std::uint64_t>(kMax) + (negative ? 1U : 0U);
    int integerDigits = 0;
    // isDigit() also accepts digits of other scripts, for which subtracting '0' would give
    // nonsense.
    for (; pos < text.size() && text[pos].isDigit() && text[pos].unicode() < 128; ++pos, ++integerDigits) {
        magnitude = magnitude * 10 + (text[pos].unicode() - u'0');
        // Checked at each digit, so the value stays at or below 922337203685477 and neither the
        // next step nor the scaling can overflow. Leading zeros do no harm.
        if (magnitude > limit / static_cast<std::uint64_t>(kScale))
            throw DatasetError(outOfRange(input));
    }
    magnitude *= static_cast<std::uint64_t>(kScale);

    int fractionDigits = 0;
    std::uint64_t fraction = 0;
    bool roundUp = false;
    if (pos < text.size() && text[pos] == u'.') {
        ++pos;
        int firstDropped = -1;
        bool droppedNonZeroAfterFirst = false;
        // Digits past the fourth are not accumulated; rounding needs just the first of them and
        // whether a later one is non-zero.
        for (; pos < text.size() && text[pos].isDigit() && text[pos].unicode() < 128;
             ++pos, ++fractionDigits) {
            const unsigned digit = text[pos].unicode() - u'0';
            if (fractionDigits < 4)
                fraction = fraction * 10 + digit;
            else if (fractionDigits == 4)
                firstDropped = static_cast<int>(digit);
            else if (digit != 0)
                droppedNonZeroAfterFirst = true;
        }
        // Pads a short fraction: "1.5" gives 5, then 5000.
        for (int i = std::min(fractionDigits, 4); i < 4; ++i)
            fraction *= 10;
        // 1.00005 stays at 10000, 1.00015 goes up to 10002, and 1.000051 goes up to 10001.
        if (firstDropped > 5 || (firstDropped == 5 && droppedNonZeroAfterFirst))
            roundUp = true;
        else if (firstDropped == 5)
            roundUp = (fraction % 2) == 1; // an exact half goes to the even neighbour
    }
    // "5." and ".5" pass; a lone sign or point, empty text and trailing characters do not.
    if (pos != text.size() || integerDigits + fractionDigits == 0)
        throw invalid();
    // A round-up carries into the whole part by itself: 0.99995 gives 9999 + 1, which is 1.0000.
    std::uint64_t total = magnitude + fraction + (roundUp ? 1U : 0U);
    if (total < magnitude || total > limit)
        throw DatasetError(outOfRange(input));
    // The lowest value has no positive counterpart in 64 bits, so it is returned directly instead
    // of being negated.
    if (negative)
        return Bcd(total == static_cast<std::uint64_t>(kMax) + 1 ? std::numeric_limits<std::int64_t>::min()
                                                                 : -static_cast<std::int64_t>(total));
    return Bcd(static_cast<std::int64_t>(total));
}

double Bcd::toDouble() const {
    return static_cast<double>(static_cast<long double>(raw_) / static_cast<long double>(kScale));
}

// Returns the length and writes no terminator. The longest result is 21 characters: sign, 15
// digits, point and 4 decimals.
int Bcd::format(char (&out)[32]) const {
    const bool negative = raw_ < 0;
    // Adding 1 before negating and again afterwards keeps the lowest value from overflowing.
    const std::uint64_t magnitude =
        negative ? static_cast<std::uint64_t>(-(raw_ + 1)) + 1 : static_cast<std::uint64_t>(raw_);
    const auto scale = static_cast<std::uint64_t>(kScale);
    char* p = out;
    if (negative)
        *p++ = '-';
    p = std::to_chars(p, out + sizeof out, magnitude / scale).ptr;
    *p++ = '.';
    // Runs through units 1000, 100, 10 and 1, so leading zeros are kept: 205 comes out as 0205.
    for (std::uint64_t fraction = magnitude % scale, unit = scale / 10; unit > 0; unit /= 10) {
        *p++ = static_cast<char>('0' + fraction / unit);
        fraction %= unit;
    }
    return static_cast<int>(p - out);
}

QString Bcd::toString() const {
    char text[32];
    return QString::fromLatin1(text, format(text));
}

QString Bcd::toPlainString(const QString& decimalPoint) const {
    QString text = toString();
    // The point stops the trimming, so 100.0000 becomes "100." and then "100", not "1".
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    else
        text.replace(QStringLiteral("."), decimalPoint);
    return text;
}

} // namespace dataset
