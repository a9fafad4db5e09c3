#pragma once
// Fixed-point amount with exactly four decimals, as the catalog's NUMERIC(19,4) columns hold them.

#include <QMetaType>
#include <QString>
#include <compare>
#include <cstdint>

namespace dataset {

class Bcd {
public:
    static constexpr std::int64_t kScale = 10000;

    constexpr Bcd() = default;
    static constexpr Bcd fromRaw(std::int64_t tenThousandths) { return Bcd(tenThousandths); }

    // value * 10000 rounded once to the nearest integer, halves to the even neighbour.
    // Throws DatasetError for NaN, infinities and values outside the range.
    static Bcd fromDouble(double value);
    // Exact decimal text: optional sign, digits, optional "." and digits (more than four decimals are
    // rounded half to even on the decimal digits). Throws DatasetError naming the text otherwise.
    static Bcd fromString(const QString& text);

    std::int64_t raw() const { return raw_; }
    double toDouble() const;
    // Canonical text with all four decimals: "-12.5000".
    QString toString() const;
    // toString's text as Latin-1 into out, for callers that bind thousands of values; returns its length.
    int format(char (&out)[32]) const;
    // Shortest text without trailing zeros and without grouping, e.g. "20000" or "12,5" with ','.
    QString toPlainString(const QString& decimalPoint = QStringLiteral(".")) const;

    friend constexpr auto operator<=>(const Bcd&, const Bcd&) = default;

private:
    constexpr explicit Bcd(std::int64_t raw)
        : raw_(raw) {}
    std::int64_t raw_ = 0;
};

} // namespace dataset

Q_DECLARE_METATYPE(dataset::Bcd)
