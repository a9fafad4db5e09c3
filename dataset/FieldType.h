#pragma once
// Data types of dataset fields and how a provider's column types map onto them.

#include <QString>
#include <optional>

namespace dataset {

// Values are fixed: programs show the names and some persist the numbers.
enum class FieldType {
    ftUnknown = 0,
    ftString = 1,
    ftSmallint = 2,
    ftInteger = 3,
    ftWord = 4,
    ftBoolean = 5,
    ftFloat = 6,
    ftCurrency = 7,
    ftBCD = 8,
    ftDate = 9,
    ftTime = 10,
    ftDateTime = 11,
    ftBytes = 12,
    ftVarBytes = 13,
    ftAutoInc = 14,
    ftBlob = 15,
    ftMemo = 16,
    ftGraphic = 17,
    ftFmtMemo = 18,
    ftParadoxOle = 19,
    ftDBaseOle = 20,
    ftTypedBinary = 21,
    ftCursor = 22,
    ftFixedChar = 23,
    ftWideString = 24,
    ftLargeint = 25,
    ftADT = 26,
    ftArray = 27,
    ftReference = 28,
    ftDataSet = 29,
    ftOraBlob = 30,
    ftOraClob = 31,
    ftVariant = 32,
    ftInterface = 33,
    ftIDispatch = 34,
    ftGuid = 35,
    ftTimeStamp = 36,
    ftFMTBcd = 37,
};

// The enumerator's own name, e.g. "ftFloat"; "ftUnknown" for a value outside the enumeration.
QString fieldTypeName(FieldType type);

// The field type for a provider column of the given ADO data type code, or nullopt when the layer
// has no field type for it (such a column is left out of the fields).
std::optional<FieldType> fieldTypeFromProvider(int adoCode, int precision, int numericScale,
                                               bool autoIncrement);

// Field types whose values are held as text. (Inline: asked for every value read or stored.)
inline bool isTextType(FieldType type) {
    using enum FieldType;
    return type == ftString || type == ftWideString || type == ftFixedChar || type == ftMemo ||
           type == ftFmtMemo || type == ftGuid;
}
// Field types whose values are held as Bcd.
inline bool isFixedPoint(FieldType type) {
    return type == FieldType::ftBCD || type == FieldType::ftCurrency || type == FieldType::ftFMTBcd;
}
// Field types whose values are held as numbers (integers, floating point, fixed point).
bool isNumericType(FieldType type);

} // namespace dataset
