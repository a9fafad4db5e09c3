#include "calc/Variant.h"

#include <cmath>

namespace calc {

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
