// The variant-to-text conversion of a cell read.
#include "common/automation/VariantText.h"

#include "common/automation/Errors.h"

#include <QDate>
#include <gtest/gtest.h>

using automation::variantToText;
using calc::Variant;

// Covers both limits of the fixed form: 15 digits before the point stay fixed and 16 turn
// scientific, while 0.0001 stays fixed and 0.000001 does not.
TEST(VariantText, NumbersInGeneralFormatWithTheLocaleSeparator) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    struct Case {
        double value;
        const char* english;
        const char* german;
    };
    // The sum 0.1 + 0.2 is slightly more than 0.3 as a double; rounding to 15 digits hides that.
    // 1234567890123456 loses its last digit, so its 5 rounds up to 6.
    const Case cases[] = {
        {50, "50", "50"},
        {0, "0", "0"},
        {-1, "-1", "-1"},
        {1036.75899135147, "1036.75899135147", "1036,75899135147"},
        {0.1 + 0.2, "0.3", "0,3"},
        {1.0 / 3.0, "0.333333333333333", "0,333333333333333"},
        {123456789012345.0, "123456789012345", "123456789012345"},
        {1234567890123456.0, "1.23456789012346E15", "1,23456789012346E15"},
        {1e20, "1E20", "1E20"},
        {0.0001, "0.0001", "0,0001"},
        {0.000001, "1E-6", "1E-6"},
        {-1.5e-7, "-1.5E-7", "-1,5E-7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(variantToText(Variant(c.value), english), QString::fromUtf8(c.english)) << c.english;
        EXPECT_EQ(variantToText(Variant(c.value), german), QString::fromUtf8(c.german)) << c.german;
    }
}

TEST(VariantText, OtherKinds) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(variantToText(Variant(), english), QString());
    EXPECT_EQ(variantToText(Variant(QStringLiteral("Edit2")), english), QStringLiteral("Edit2"));
    EXPECT_EQ(variantToText(Variant(int32_t{-7}), english), QStringLiteral("-7"));
    EXPECT_EQ(variantToText(Variant::boolean(true), english), QStringLiteral("True"));
    // The scaled integer counts ten-thousandths: 10367590 is 1036.7590, and the final zero is
    // dropped.
    EXPECT_EQ(variantToText(Variant(calc::Currency{10367590}), english), QStringLiteral("1036.759"));
    // The expected date is made by Qt too, because the short format depends on its locale data.
    EXPECT_EQ(variantToText(Variant(calc::DateValue{39155}), english),
              english.toString(QDate(2007, 3, 14), QLocale::ShortFormat));
    // Half a day is 43200000 ms, which is noon; the rest of the text is left open for the same
    // reason.
    EXPECT_TRUE(
        variantToText(Variant(calc::DateValue{39155.5}), english).contains(QStringLiteral("12:00:00")));
    EXPECT_THROW(variantToText(Variant(calc::ErrorValue{2007}), english), automation::Error);
}
