// Number-format classification and serial date conversion.

#include "book/DateTime.h"
#include "book/NumberFormat.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using book::NumberStyle;

// The cases pin down what decides a style. An m means months in "mmm-yy" but minutes in "mm:ss",
// quoted or escaped letters do not count as date codes, and a bracket gives a currency only when
// it carries a symbol: "[$USD] 0.00" does, "[$-409]0.00" does not.
TEST(NumberFormatStyle, FormatStringsAreClassified) {
    struct Case {
        const char16_t* format;
        NumberStyle style;
    } cases[] = {
        {u"General", NumberStyle::General},
        {u"0.00", NumberStyle::Other},
        {u"dd/mm/yyyy", NumberStyle::Date},
        {u"mmm-yy", NumberStyle::Date},
        {u"[$-409]d-mmm-yy;@", NumberStyle::Date},
        {u"h:mm", NumberStyle::Time},
        {u"mm:ss", NumberStyle::Time},
        {u"[h]:mm:ss", NumberStyle::Time},
        {u"[mm]", NumberStyle::Time},
        {u"h:mm AM/PM", NumberStyle::Time},
        {u"yyyy-mm-dd hh:mm:ss", NumberStyle::DateTime},
        {u"[Red]0.00", NumberStyle::Other},
        {u"0.0 \"days\"", NumberStyle::Other}, // letters inside quotes are text
        {u"0\\d", NumberStyle::Other},         // escaped letter
        {u"#,##0_);[Red](#,##0)", NumberStyle::Other},
        {u"\"$\"#,##0.00", NumberStyle::Currency},
        {u"#,##0.00 \u20AC", NumberStyle::Currency},
        {u"[$\u20AC-407] #,##0.00", NumberStyle::Currency},
        {u"[$USD] 0.00", NumberStyle::Currency},
        {u"[$-409]0.00", NumberStyle::Other}, // locale only, no symbol
        {u"0.00%", NumberStyle::Percent},
        {u"@", NumberStyle::Other},
        {u"[>=100]0;[Red]0", NumberStyle::Other},
    };
    // The format string is added to the failure message, since the line number is the same for
    // every case.
    for (const Case& c : cases)
        EXPECT_EQ(book::classifyFormatString(QString::fromUtf16(c.format)), c.style)
            << QString::fromUtf16(c.format).toStdString();
}

// A run of one code letter is one code however long: 65,000 m's took seconds when each m scanned its run.
TEST(NumberFormatStyle, LongRunsOfMAreOneCode) {
    // The run alone reads as months; an h before it or ":ss" after it turns the whole run into
    // minutes. The last case has the hours after the run, so it stays months and the result is a
    // date with a time.
    const QString ms(65000, u'm');
    const struct {
        QString format;
        NumberStyle style;
    } cases[] = {
        {ms, NumberStyle::Date},
        {QStringLiteral("h") + ms, NumberStyle::Time},
        {ms + QStringLiteral(":ss"), NumberStyle::Time},
        {QStringLiteral("yyyy ") + ms + QStringLiteral(" d"), NumberStyle::Date},
        {ms + QStringLiteral(" hh"), NumberStyle::DateTime}, // months, then hours
    };
    // Only the first 12 characters are printed, so that a failure does not dump 65,000 letters.
    for (const auto& c : cases)
        EXPECT_EQ(book::classifyFormatString(c.format), c.style) << c.format.left(12).toStdString();
}

// The single checks fix the expected style of chosen ids; the loop then holds the two built-in
// tables, strings and styles, to each other. Id 38 shows negatives in parentheses but has no
// currency symbol, hence Other, unlike id 7.
TEST(NumberFormatStyle, BuiltInFormats) {
    EXPECT_EQ(book::builtInNumberStyle(0), NumberStyle::General);
    EXPECT_EQ(book::builtInNumberStyle(14), NumberStyle::Date);
    EXPECT_EQ(book::builtInNumberStyle(20), NumberStyle::Time);
    EXPECT_EQ(book::builtInNumberStyle(22), NumberStyle::DateTime);
    EXPECT_EQ(book::builtInNumberStyle(46), NumberStyle::Time);
    EXPECT_EQ(book::builtInNumberStyle(7), NumberStyle::Currency);
    EXPECT_EQ(book::builtInNumberStyle(38), NumberStyle::Other);
    EXPECT_EQ(book::builtInNumberStyle(10), NumberStyle::Percent);
    // Every built-in format string classifies as its number does.
    for (uint16_t id = 0; id < 50; ++id) {
        const QString text = book::builtInFormatString(id);
        // Ids without a format string have nothing to classify and are skipped.
        if (!text.isEmpty()) {
            EXPECT_EQ(book::classifyFormatString(text), book::builtInNumberStyle(id))
                << id << " " << text.toStdString();
        }
    }
}

// The 1900 system counts a 29 February that did not exist, so 59 and 61 are neighbouring days and
// 60 is invalid. The 1904 system starts at 0 and lies 1462 days behind: 44197 and 42735 are both 1
// January 2021, and the last valid serials, 2958465 and 2957003, differ by the same amount.
TEST(SerialDate, SerialsConvertInBothDateSystems) {
    struct Case {
        double serial;
        bool is1904;
        const char* iso; // empty: invalid
    } cases[] = {
        {1, false, "1900-01-01T00:00:00.000Z"},
        {59, false, "1900-02-28T00:00:00.000Z"},
        {60, false, ""}, // 29 February 1900 never was
        {61, false, "1900-03-01T00:00:00.000Z"},
        {44197, false, "2021-01-01T00:00:00.000Z"},
        {44197.5, false, "2021-01-01T12:00:00.000Z"},
        {0.25, false, "1899-12-30T06:00:00.000Z"},
        {0, true, "1904-01-01T00:00:00.000Z"},
        {42735, true, "2021-01-01T00:00:00.000Z"},
        {2958465, false, "9999-12-31T00:00:00.000Z"},
        {2957003, true, "9999-12-31T00:00:00.000Z"},
        {2958465, true, ""}, // past the last day a calendar shows: a number, not a lost date
        {-1, false, ""},
        {1e12, false, ""},
        {std::nan(""), false, ""},
    };
    for (const Case& c : cases) {
        const QDateTime dt = book::serialToDateTime(c.serial, c.is1904);
        // The expected text ends in Z, so the comparison also requires the result to be in UTC,
        // not in local time.
        EXPECT_EQ(dt.isValid() ? dt.toString(Qt::ISODateWithMs) : QString(), QString::fromLatin1(c.iso))
            << c.serial;
        // The way back is checked from serial 1 on only; 0.25 in the 1900 system falls on 30
        // December 1899, before the first day that system numbers.
        if (dt.isValid() && c.serial >= 1) {
            EXPECT_DOUBLE_EQ(book::dateTimeToSerial(dt, c.is1904), c.serial) << c.serial;
        }
    }
}

} // namespace
