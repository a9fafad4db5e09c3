// What the object model decides from text alone: formula notation, cell references, drive paths.
#include "calc/FormulaSyntax.h"
#include "calc/Variant.h"
#include "drives/DrivePaths.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace calc;

TEST(FormulaSyntax, TellsR1C1FromA1) {
    struct Case {
        const char* formula;
        bool r1c1;
    };
    const Case cases[] = {
        {"=IF(IsError(DB(RC[-4],RC[-3],RC[-2],RC[-1])),-1,DB(RC[-4],RC[-3],RC[-2],RC[-1]))", true},
        {"=IF(IsError(DB(A1,B1,C1,D1)),-1,DB(A1,B1,C1,D1))", false},
        {"=sum(A1:B1)", false},
        {"=R1C1+R[1]C[-1]", true},
        {"=SUM(RC)", true},
        {"=RC12*2", false},       // the A1 cell in column RC
        {"=\"RC[1]\"&A1", false}, // inside a string literal
        {"=ROUND(A1,2)", false},
        {"=rc[-1]", true},
        {"=Sheet1!RC5", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(usesR1C1References(QString::fromUtf8(c.formula)), c.r1c1) << c.formula;
}

TEST(FormulaSyntax, ParsesA1Cells) {
    EXPECT_EQ(parseA1Cell(QStringLiteral("A1"))->row, 0);
    EXPECT_EQ(parseA1Cell(QStringLiteral("F12"))->column, 5);
    EXPECT_EQ(parseA1Cell(QStringLiteral("$AB$3"))->column, 27);
    for (const char* bad : {"F0", "12", "A1:B2", "", "A-1", "ABCD1"})
        EXPECT_FALSE(parseA1Cell(QString::fromUtf8(bad)).has_value()) << bad;
    EXPECT_EQ(columnLetters(0), QStringLiteral("A"));
    EXPECT_EQ(columnLetters(27), QStringLiteral("AB"));
    EXPECT_EQ(columnLetters(16383), QStringLiteral("XFD"));
}

TEST(DrivePaths, DriveLettersMapToFoldersOtherPathsStay) {
    qputenv("WB_DRIVE_C", "/data/c");
    qputenv("WB_DRIVE_D", "/mnt/d");
    EXPECT_EQ(drives::hostPathOf(QStringLiteral("C:\\Cars.xls")), QStringLiteral("/data/c/Cars.xls"));
    EXPECT_EQ(drives::hostPathOf(QStringLiteral("c:/Reports\\2007\\Cars.xls")),
              QStringLiteral("/data/c/Reports/2007/Cars.xls"));
    EXPECT_EQ(drives::hostPathOf(QStringLiteral("C:Cars.xls")), QStringLiteral("/data/c/Cars.xls"));
    EXPECT_EQ(drives::hostPathOf(QStringLiteral("D:\\x.xls")), QStringLiteral("/mnt/d/x.xls"));
    EXPECT_EQ(drives::hostPathOf(QStringLiteral("out/Cars.xls")), QStringLiteral("out/Cars.xls"));
    EXPECT_EQ(drives::hostPathOf(QStringLiteral("/tmp/Cars.xls")), QStringLiteral("/tmp/Cars.xls"));
    qunsetenv("WB_DRIVE_C");
    qunsetenv("WB_DRIVE_D");
    EXPECT_EQ(drives::hostPathOf(QStringLiteral("C:\\Cars.xls")),
              QDir::homePath() + QStringLiteral("/Cars.xls"));
    EXPECT_EQ(drives::driveFolder(u'e'), QDir::homePath() + QStringLiteral("/drive_e"));
}

TEST(Variant, OmittedIsTheParamNotFoundError) {
    EXPECT_TRUE(Variant::omitted().isOmitted());
    EXPECT_TRUE(Variant::omitted().isMissing());
    EXPECT_EQ(Variant::omitted().as<ErrorValue>().code, static_cast<int32_t>(0x80020004u));
    EXPECT_EQ(VariantBool{true}.wire(), -1);
    EXPECT_EQ(Currency::fromDouble(1234.56789).scaled, 12345679);
    EXPECT_FALSE(Variant(int32_t{0}).isMissing());
}
