/*
 * Checks two lookups against literal tables: the name given for a field type's number, and the
 * field type chosen for a provider's column code. The first test goes through the numbers one by
 * one and then steps past the end. The second runs a table of codes with precision, scale and the
 * auto-increment flag, since these can change the answer for the same code. Both tables must
 * change together with the mapping they mirror.
 */
#include "dataset/FieldType.h"

#include <gtest/gtest.h>

using dataset::FieldType;
using dataset::fieldTypeFromProvider;
using dataset::fieldTypeName;

TEST(FieldType, EveryValueHasItsName) {
    // A name's position is its number, so a type inserted in the middle of this list shifts each
    // one after it.
    const char* names[] = {"ftUnknown",  "ftString",      "ftSmallint", "ftInteger",   "ftWord",
                           "ftBoolean",  "ftFloat",       "ftCurrency", "ftBCD",       "ftDate",
                           "ftTime",     "ftDateTime",    "ftBytes",    "ftVarBytes",  "ftAutoInc",
                           "ftBlob",     "ftMemo",        "ftGraphic",  "ftFmtMemo",   "ftParadoxOle",
                           "ftDBaseOle", "ftTypedBinary", "ftCursor",   "ftFixedChar", "ftWideString",
                           "ftLargeint", "ftADT",         "ftArray",    "ftReference", "ftDataSet",
                           "ftOraBlob",  "ftOraClob",     "ftVariant",  "ftInterface", "ftIDispatch",
                           "ftGuid",     "ftTimeStamp",   "ftFMTBcd"};
    for (int value = 0; value <= 37; ++value)
        EXPECT_EQ(fieldTypeName(static_cast<FieldType>(value)).toStdString(), names[value])
            << "value " << value;
    // The loop starts from numbers; this ties an enumerator itself to one.
    EXPECT_EQ(static_cast<int>(FieldType::ftFloat), 6);
    // One past the last name falls back to the name of number 0.
    EXPECT_EQ(fieldTypeName(static_cast<FieldType>(38)), QStringLiteral("ftUnknown"));
}

TEST(FieldType, ProviderCodesMapAsTheTableSays) {
    struct Case {
        int code;
        int precision;
        int scale;
        bool autoIncrement;
        std::optional<FieldType> expected;
    };
    using enum FieldType;
    // Code 131 with scale 0 becomes ftInteger at precision 9, whose largest value 999999999 fits
    // 32 bits, but is ftBCD at precision 10 or with scale 2; code 14 stays ftBCD even at 9. The
    // flag turns 3 and 131 into ftAutoInc and leaves 2 and 20 as they are.
    const Case cases[] = {
        {2, 0, 0, false, ftSmallint},     {16, 0, 0, false, ftSmallint},    {3, 0, 0, false, ftInteger},
        {10, 0, 0, false, ftInteger},     {19, 0, 0, false, ftInteger},     {17, 0, 0, false, ftWord},
        {18, 0, 0, false, ftWord},        {20, 0, 0, false, ftLargeint},    {21, 0, 0, false, ftLargeint},
        {4, 0, 0, false, ftFloat},        {5, 0, 0, false, ftFloat},        {6, 0, 0, false, ftBCD},
        {14, 19, 4, false, ftBCD},        {131, 19, 4, false, ftBCD},       {139, 19, 4, false, ftBCD},
        {131, 9, 0, false, ftInteger},    {131, 10, 0, false, ftBCD},       {131, 9, 2, false, ftBCD},
        {131, 5, 0, true, ftAutoInc},     {14, 9, 0, false, ftBCD},         {11, 0, 0, false, ftBoolean},
        {7, 0, 0, false, ftDateTime},     {64, 0, 0, false, ftDateTime},    {135, 0, 0, false, ftDateTime},
        {137, 0, 0, false, ftDateTime},   {133, 0, 0, false, ftDate},       {134, 0, 0, false, ftTime},
        {8, 0, 0, false, ftWideString},   {130, 0, 0, false, ftWideString}, {202, 0, 0, false, ftWideString},
        {129, 0, 0, false, ftFixedChar},  {200, 0, 0, false, ftString},     {201, 0, 0, false, ftMemo},
        {203, 0, 0, false, ftMemo},       {128, 0, 0, false, ftBytes},      {204, 0, 0, false, ftVarBytes},
        {205, 0, 0, false, ftBlob},       {12, 0, 0, false, ftVariant},     {138, 0, 0, false, ftVariant},
        {13, 0, 0, false, ftInterface},   {9, 0, 0, false, ftIDispatch},    {72, 0, 0, false, ftGuid},
        {136, 0, 0, false, ftDataSet},    {3, 0, 0, true, ftAutoInc},       {2, 0, 0, true, ftSmallint},
        {20, 0, 0, true, ftLargeint},     {0, 0, 0, false, std::nullopt},   {1, 0, 0, false, std::nullopt},
        {132, 0, 0, false, std::nullopt}, {-1, 0, 0, false, std::nullopt},  {8192, 0, 0, false, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto actual = fieldTypeFromProvider(c.code, c.precision, c.scale, c.autoIncrement);
        // Both sides are optionals, so a code without a mapping differs from one mapped to
        // ftUnknown.
        EXPECT_EQ(actual, c.expected)
            << "code " << c.code << " precision " << c.precision << " scale " << c.scale << " auto "
            << c.autoIncrement << " gave " << (actual ? fieldTypeName(*actual).toStdString() : "nothing");
    }
}
