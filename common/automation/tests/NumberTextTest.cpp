// The platform's text-to-number and fixed-point conversions, in a point and a comma locale.
#include "common/automation/NumberText.h"

#include "common/automation/Errors.h"

#include <clocale>
#include <gtest/gtest.h>
#include <string>

using automation::FloatToStrFixed;
using automation::StrToFloat;

namespace {
// Passed explicitly in the tests, so that the expected texts do not depend on the locale of the
// machine.
const QLocale english(QLocale::English, QLocale::UnitedStates);
const QLocale german(QLocale::German, QLocale::Germany);
} // namespace

TEST(NumberText, StrToFloatTakesTheLocalesSeparatorOnly) {
    const struct {
        const char* text;
        double english;
        bool englishOk;
        double german;
        bool germanOk;
    } cases[] = {
        {"20000", 20000, true, 20000, true},
        {" -1036.759 ", -1036.759, true, 0, false},
        {"1036,759", 0, false, 1036.759, true},
        {"1.5E3", 1500, true, 0, false},
        {"1,5e-3", 0, false, 0.0015, true},
        {"+.5", 0.5, true, 0, false},
        {"1,000.5", 0, false, 0, false}, // no thousands separators
        {"", 0, false, 0, false},
        {"abc", 0, false, 0, false},
        {"1e999", 0, false, 0, false},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        for (const auto& [locale, expected, ok] :
             {std::tuple{english, c.english, c.englishOk}, std::tuple{german, c.german, c.germanOk}}) {
            if (ok) {
                EXPECT_DOUBLE_EQ(StrToFloat(text, locale), expected) << c.text;
                continue;
            }
            try {
                StrToFloat(text, locale);
                ADD_FAILURE() << "'" << c.text << "' converted in " << locale.name().toStdString();
            } catch (const automation::Error& e) {
                EXPECT_EQ(QString::fromUtf8(e.what()),
                          QStringLiteral("\u201C%1\u201D is not a valid floating point value").arg(text));
            }
        }
    }
}

// The value is first rounded to eight significant digits and then written with two decimals:
// 1234567.891 becomes 1234567.9 and then "1234567.90". Nine digits before the point no longer fit,
// so 123456789 turns scientific, without padding zeros.
TEST(NumberText, FixedPointOfPrecisionEightWithTwoDecimals) {
    const struct {
        double value;
        const char* english;
    } cases[] = {
        {1036.75899094698, "1036.76"},
        {-1, "-1.00"},
        {0, "0.00"},
        {0.125, "0.13"}, // halves round away from zero
        {0.005, "0.01"},
        {0.004, "0.00"},
        {99.999, "100.00"},
        {1234567.891, "1234567.90"}, // eight significant digits, then padded
        {12345678.9, "12345679.00"},
        {123456789, "1.2345679E8"}, // more digits before the point than the precision
        {-98765432109.0, "-9.8765432E10"},
        {1e15, "1E15"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStrFixed(c.value, 8, 2, english), QString::fromLatin1(c.english)) << c.value;
    // Only the separator differs from the English result; the rounding is the same.
    EXPECT_EQ(FloatToStrFixed(1036.75899094698, 8, 2, german), QStringLiteral("1036,76"));
    EXPECT_EQ(FloatToStrFixed(123456789, 8, 2, german), QStringLiteral("1,2345679E8"));
}

// A program's numeric locale is the user's (Qt sets it at start-up): the figures must not follow it.
TEST(NumberText, FixedPointIgnoresTheProcesssNumericLocale) {
    // Copied into a string, because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    // A null result means the locale is not installed and nothing was changed, so skipping needs
    // no restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "needs the de_DE.UTF-8 locale (localedef -i de_DE -f UTF-8 de_DE.UTF-8)";
    const QString german = FloatToStrFixed(1036.75899094698, 8, 2, QLocale(QLocale::German));
    const QString english = FloatToStrFixed(1036.75899094698, 8, 2, QLocale(QLocale::English));
    const QString scientific = FloatToStrFixed(-98765432109.0, 8, 2, QLocale(QLocale::German));
    // Restored before the comparisons, so the conversions above are all that runs under the German
    // numeric locale.
    std::setlocale(LC_NUMERIC, before.c_str());
    EXPECT_EQ(german, QStringLiteral("1036,76"));
    EXPECT_EQ(english, QStringLiteral("1036.76"));
    EXPECT_EQ(scientific, QStringLiteral("-9,8765432E10"));
}
