#pragma once
// Automation values as they travel between a program and the spreadsheet application.

#include <QString>
#include <cstdint>
#include <variant>

namespace calc {

// An automation Boolean: true travels as -1, false as 0.
struct VariantBool {
    bool value = false;
    int16_t wire() const { return value ? int16_t{-1} : int16_t{0}; }
    bool operator==(const VariantBool&) const = default;
};

// Currency: a fixed-point number with four decimals, kept as the scaled 64-bit integer.
struct Currency {
    int64_t scaled = 0;
    double toDouble() const { return static_cast<double>(scaled) / 10000.0; }
    // Whether a double lies within the type's range (about ±922337203685477.58); one outside it has
    // no currency value and travels as a double.
    static bool holds(double v);
    static Currency fromDouble(double v);
    bool operator==(const Currency&) const = default;
};

// Date: days since 30 December 1899, the fraction being the time of day.
struct DateValue {
    double days = 0;
    bool operator==(const DateValue&) const = default;
};

// An error value; DISP_E_PARAMNOTFOUND marks an optional argument that is not given.
struct ErrorValue {
    int32_t code = 0;
    bool operator==(const ErrorValue&) const = default;
};

inline constexpr int32_t kParamNotFound = static_cast<int32_t>(0x80020004u);

struct Empty {
    bool operator==(const Empty&) const = default;
};

class Variant {
public:
    using Storage =
        std::variant<Empty, int32_t, VariantBool, QString, double, Currency, DateValue, ErrorValue>;

    Variant() = default;
    Variant(int32_t v)
        : v_(v) {}
    Variant(VariantBool v)
        : v_(v) {}
    Variant(const QString& v)
        : v_(v) {}
    Variant(double v)
        : v_(v) {}
    Variant(Currency v)
        : v_(v) {}
    Variant(DateValue v)
        : v_(v) {}
    Variant(ErrorValue v)
        : v_(v) {}

    static Variant omitted() { return Variant(ErrorValue{kParamNotFound}); }
    static Variant boolean(bool b) { return Variant(VariantBool{b}); }

    bool isEmpty() const { return std::holds_alternative<Empty>(v_); }
    bool isOmitted() const;
    // Empty or omitted: an optional argument that carries nothing.
    bool isMissing() const { return isEmpty() || isOmitted(); }

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(v_);
    }
    template <class T>
    const T& as() const {
        return std::get<T>(v_);
    }
    const Storage& storage() const { return v_; }

    // The type's automation name, for messages ("Empty", "Integer", "Boolean", "String", ...).
    QString typeName() const;

    bool operator==(const Variant&) const = default;

private:
    Storage v_;
};

} // namespace calc
