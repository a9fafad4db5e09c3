/*
 * Checks a decimal type that holds an amount as a 64-bit count of ten-thousandths, converting from
 * text and doubles and back. Both ways in round to four decimals with exact halves going to even,
 * but text is judged by its decimal digits and a double by its binary value, so one literal can
 * give two results. Input that cannot be represented throws DatasetError.
 */
#include "dataset/Bcd.h"

#include "dataset/DatasetError.h"

#include <gtest/gtest.h>

using dataset::Bcd;
using dataset::DatasetError;

TEST(Bcd, TextIsReadExactly) {
    struct Case {
        const char* text;
        std::int64_t raw;
    };
    // The raw number is the value times 10000, so 0.00015 is 1.5 units and goes to 2, while
    // -0.00025 is -2.5 and goes to -2. The two 15-digit amounts are the ends of the 64-bit range.
    const Case cases[] = {
        {"0.0001", 1},
        {"12345678901234.5678", 123456789012345678LL},
        {"-12345678901234.5678", -123456789012345678LL},
        {"20000", 200000000},
        {"20000.", 200000000},
        {".5", 5000},
        {"+1.25", 12500},
        {" 7.1 ", 71000},
        {"922337203685477.5807", 9223372036854775807LL},
        {"-922337203685477.5808", std::numeric_limits<std::int64_t>::min()},
        // more than four decimals: exact half goes to even, anything past a half goes up
        {"0.00005", 0},
        {"0.00015", 2},
        {"0.000050001", 1},
        {"-0.00025", -2},
        {"1.23449999", 12345},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bcd::fromString(QString::fromLatin1(c.text)).raw(), c.raw) << c.text;
}

// The positive 922337203685477.5808 is one unit past the largest raw value, though its negative
// fits. For the empty text only the throw is really tested, because any message contains an empty
// string.
TEST(Bcd, BadTextIsRefusedWithTheText) {
    for (const char* text :
         {"", "abc", "1.2.3", "1e5", "--1", ".", "12 34", "922337203685477.5808", "99999999999999999999"}) {
        try {
            Bcd::fromString(QString::fromLatin1(text));
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const DatasetError& error) {
            EXPECT_TRUE(error.message().contains(QString::fromLatin1(text))) << error.what();
        }
    }
}

// As text 0.00005 gives 0, but the nearest double lies just above the half and gives 1. 0.03125 is
// exactly 312.5 units and goes down to 312; 0.09375 is 937.5 and goes up to 938.
TEST(Bcd, DoublesRoundOnceHalvesToEven) {
    struct Case {
        double value;
        std::int64_t raw;
    };
    // The product is formed in extended precision, so a double just above or below a half rounds by
    // its true value; only exact binary halves (n/32) reach the even rule.
    const Case cases[] = {
        {0.0001, 1},
        {1.5, 15000},
        {0.03125, 312},
        {0.09375, 938},
        {-0.03125, -312},
        {0.00005, 1},
        {0.00015, 1},
        {2.00005, 20000},
        {-0.5, -5000},
        {0.1 + 0.2, 3000},
        {1e14, 1000000000000000000LL},
        {123.45675, 1234567},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bcd::fromDouble(c.value).raw(), c.raw) << c.value;
    // Scaled by 10000 this is 1e20, past the 64-bit limit of about 9.22e18; 1e14 above still fits.
    EXPECT_THROW(Bcd::fromDouble(1e16), DatasetError);
    EXPECT_THROW(Bcd::fromDouble(std::numeric_limits<double>::quiet_NaN()), DatasetError);
}

TEST(Bcd, TextOut) {
    EXPECT_EQ(Bcd::fromRaw(200000000).toString(), QStringLiteral("20000.0000"));
    EXPECT_EQ(Bcd::fromRaw(-1).toString(), QStringLiteral("-0.0001"));
    // The smallest raw value has no positive counterpart in 64 bits, so negating it in the same
    // type before printing would overflow.
    EXPECT_EQ(Bcd::fromRaw(std::numeric_limits<std::int64_t>::min()).toString(),
              QStringLiteral("-922337203685477.5808"));
    // The plain form drops trailing zeros, and the separator too when no decimals are left.
    EXPECT_EQ(Bcd::fromRaw(200000000).toPlainString(), QStringLiteral("20000"));
    EXPECT_EQ(Bcd::fromRaw(125000).toPlainString(QStringLiteral(",")), QStringLiteral("12,5"));
    EXPECT_EQ(Bcd::fromRaw(0).toPlainString(), QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(Bcd::fromRaw(12345).toDouble(), 1.2345);
    EXPECT_LT(Bcd::fromRaw(1), Bcd::fromRaw(2));
}
