#include "calc/Variant.h"

#include <cmath>

namespace calc {

bool Currency::holds(double v) {
    // 2^63 is exact as a double; the scaled value must stay below it (a NaN does not hold either).
    return std::fabs(v * 10000.0) < 9223372036854775808.0;
}

Currency Currency::fromDouble(double v) {
    return Currency{static_cast<int64_t>(std::llround(v * 10000.0))};
}

bool Variant::isOmitted() const {
    return is<ErrorValue>() && as<ErrorValue>().code == kParamNotFound;
}

QString Variant::typeName() const {
    static const char* const names[] = {"Empty",  "Integer",  "Boolean", "String",
                                        "Double", "Currency", "Date",    "Error"};
    return QString::fromUtf8(names[v_.index()]);
}

} // namespace calc
