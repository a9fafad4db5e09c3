/*
 * Translates provider column types into dataset field types and answers questions about the
 * result. A column's ADO code goes through one switch, which weighs precision and scale only for
 * NUMERIC, and auto-increment is applied afterwards. The name lookup and the numeric test work on
 * the finished field type. Apart from constants nothing is shared, so the calls need no particular
 * order.
 */
#include "dataset/FieldType.h"

#include <array>

namespace dataset {

namespace {

// Indexed by the numeric value of FieldType, so the order must follow the enumeration: entry 6 is
// "ftFloat" because ftFloat = 6. A new enumerator needs its name at the matching position and a
// larger array size.
constexpr std::array<const char*, 38> kNames = {
    "ftUnknown",    "ftString",     "ftSmallint", "ftInteger",     "ftWord",      "ftBoolean",
    "ftFloat",      "ftCurrency",   "ftBCD",      "ftDate",        "ftTime",      "ftDateTime",
    "ftBytes",      "ftVarBytes",   "ftAutoInc",  "ftBlob",        "ftMemo",      "ftGraphic",
    "ftFmtMemo",    "ftParadoxOle", "ftDBaseOle", "ftTypedBinary", "ftCursor",    "ftFixedChar",
    "ftWideString", "ftLargeint",   "ftADT",      "ftArray",       "ftReference", "ftDataSet",
    "ftOraBlob",    "ftOraClob",    "ftVariant",  "ftInterface",   "ftIDispatch", "ftGuid",
    "ftTimeStamp",  "ftFMTBcd",
};

// ADO DataTypeEnum codes that the mapping names.
namespace ado {
constexpr int SmallInt = 2, Integer = 3, Single = 4, Double = 5, Currency = 6, Date = 7, BSTR = 8,
              IDispatch = 9, Error = 10, Boolean = 11, Variant = 12, IUnknown = 13, Decimal = 14,
              TinyInt = 16, UnsignedTinyInt = 17, UnsignedSmallInt = 18, UnsignedInt = 19, BigInt = 20,
              UnsignedBigInt = 21, FileTime = 64, Guid = 72, Binary = 128, Char = 129, WChar = 130,
              Numeric = 131, DBDate = 133, DBTime = 134, DBTimeStamp = 135, Chapter = 136, DBFileTime = 137,
              PropVariant = 138, VarNumeric = 139, VarChar = 200, LongVarChar = 201, VarWChar = 202,
              LongVarWChar = 203, VarBinary = 204, LongVarBinary = 205;
} // namespace ado

std::optional<FieldType> baseType(int code, int precision, int scale) {
    using enum FieldType;
    switch (code) {
    case ado::SmallInt:
    case ado::TinyInt:
        return ftSmallint;
    case ado::Integer:
    case ado::Error:
    case ado::UnsignedInt:
        return ftInteger;
    case ado::UnsignedTinyInt:
    case ado::UnsignedSmallInt:
        return ftWord;
    case ado::BigInt:
    case ado::UnsignedBigInt:
        return ftLargeint;
    case ado::Single:
    case ado::Double:
        return ftFloat;
    case ado::Currency:
    case ado::Decimal:
    case ado::VarNumeric:
        return ftBCD;
    case ado::Numeric:
        // NUMERIC(9,0) reaches at most 999,999,999 and fits a 32-bit int, so it becomes ftInteger.
        // Ten digits can pass 2,147,483,647, so NUMERIC(10,0) becomes ftBCD, as does NUMERIC(9,2)
        // because of its decimals.
        return (scale == 0 && precision < 10) ? ftInteger : ftBCD;
    case ado::Boolean:
        return ftBoolean;
    case ado::Date:
    case ado::FileTime:
    case ado::DBTimeStamp:
    case ado::DBFileTime:
        return ftDateTime;
    case ado::DBDate:
        return ftDate;
    case ado::DBTime:
        return ftTime;
    case ado::BSTR:
    case ado::WChar:
    case ado::VarWChar:
        return ftWideString;
    case ado::Char:
        return ftFixedChar;
    case ado::VarChar:
        return ftString;
    case ado::LongVarChar:
    case ado::LongVarWChar:
        return ftMemo;
    case ado::Binary:
        return ftBytes;
    case ado::VarBinary:
        return ftVarBytes;
    case ado::LongVarBinary:
        return ftBlob;
    case ado::Variant:
    case ado::PropVariant:
        return ftVariant;
    case ado::IUnknown:
        return ftInterface;
    case ado::IDispatch:
        return ftIDispatch;
    case ado::Guid:
        return ftGuid;
    case ado::Chapter:
        return ftDataSet;
    default:
        return std::nullopt;
    }
}

} // namespace

QString fieldTypeName(FieldType type) {
    // A negative value turns into a huge unsigned index, so the single upper-bound test catches
    // values on both sides of the enumeration.
    const auto index = static_cast<std::size_t>(type);
    return QString::fromLatin1(index < kNames.size() ? kNames[index] : kNames[0]);
}

std::optional<FieldType> fieldTypeFromProvider(int adoCode, int precision, int numericScale,
                                               bool autoIncrement) {
    auto type = baseType(adoCode, precision, numericScale);
    // Only ftInteger turns into ftAutoInc, which is held as int; an auto-increment BigInt stays
    // ftLargeint and keeps its 64 bits. A nullopt never equals ftInteger and passes through
    // unchanged.
    if (type == FieldType::ftInteger && autoIncrement)
        return FieldType::ftAutoInc;
    return type;
}

bool isNumericType(FieldType type) {
    using enum FieldType;
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
    case ftFMTBcd:
        return true;
    // A numeric type added to the enumeration counts as non-numeric until it is listed above.
    default:
        return false;
    }
}

} // namespace dataset
