// What the object model decides from text alone: formula notation, cell references, drive paths.
#include "calc/Error.h"
#include "calc/FormulaSyntax.h"
#include "calc/SaveFormat.h"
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
    // A reference with brackets, or a row and column both given as in R1C1, is R1C1 in any letter
    // case. RC alone has no row number, so it cannot be an A1 cell. RC followed by digits can be
    // one, and A1 wins. The R that begins ROUND is part of a function name and does not count.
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
    // The parsed row and column count from 0, unlike the typed reference, so row 1 becomes 0 and
    // column F becomes 5.
    EXPECT_EQ(parseA1Cell(QStringLiteral("A1"))->row, 0);
    EXPECT_EQ(parseA1Cell(QStringLiteral("F12"))->column, 5);
    // The dollar signs are skipped. AB is 1 * 26 + 2 = 28 counted from 1, so 27 counted from 0.
    EXPECT_EQ(parseA1Cell(QStringLiteral("$AB$3"))->column, 27);
    // Refused in turn: row 0, no column, a block instead of a cell, an empty text, a stray sign,
    // and a column of four letters where the last one, XFD, has three.
    for (const char* bad : {"F0", "12", "A1:B2", "", "A-1", "ABCD1"})
        EXPECT_FALSE(parseA1Cell(QString::fromUtf8(bad)).has_value()) << bad;
    EXPECT_EQ(columnLetters(0), QStringLiteral("A"));
    EXPECT_EQ(columnLetters(27), QStringLiteral("AB"));
    // XFD is 24 * 676 + 6 * 26 + 4 = 16384 counted from 1, the last column of an Open XML sheet.
    EXPECT_EQ(columnLetters(16383), QStringLiteral("XFD"));
}

TEST(DrivePaths, DriveLettersMapToFoldersOtherPathsStay) {
    qputenv("WB_DRIVE_C", "/data/c");
    qputenv("WB_DRIVE_D", "/mnt/d");
    EXPECT_EQ(drives::hostPathOf(QStringLiteral("C:\\Cars.xls")), QStringLiteral("/data/c/Cars.xls"));
    // The drive letter may be in lower case, and both kinds of slash may be mixed in one path; the
    // result has forward slashes only.
    EXPECT_EQ(drives::hostPathOf(QStringLiteral("c:/Reports\\2007\\Cars.xls")),
              QStringLiteral("/data/c/Reports/2007/Cars.xls"));
    // Without a slash after the colon the path still starts at the drive's folder, not at a
    // current folder of that drive.
    EXPECT_EQ(drives::hostPathOf(QStringLiteral("C:Cars.xls")), QStringLiteral("/data/c/Cars.xls"));
    EXPECT_EQ(drives::hostPathOf(QStringLiteral("D:\\x.xls")), QStringLiteral("/mnt/d/x.xls"));
    EXPECT_EQ(drives::hostPathOf(QStringLiteral("out/Cars.xls")), QStringLiteral("out/Cars.xls"));
    EXPECT_EQ(drives::hostPathOf(QStringLiteral("/tmp/Cars.xls")), QStringLiteral("/tmp/Cars.xls"));
    qunsetenv("WB_DRIVE_C");
    qunsetenv("WB_DRIVE_D");
    // With no variable set, drive C is the home folder itself, while another drive, as the next
    // check shows, is a folder in it named after its letter.
    EXPECT_EQ(drives::hostPathOf(QStringLiteral("C:\\Cars.xls")),
              QDir::homePath() + QStringLiteral("/Cars.xls"));
    EXPECT_EQ(drives::driveFolder(u'e'), QDir::homePath() + QStringLiteral("/drive_e"));
}

TEST(Variant, OmittedIsTheParamNotFoundError) {
    EXPECT_TRUE(Variant::omitted().isOmitted());
    EXPECT_TRUE(Variant::omitted().isMissing());
    // The code is above the largest int32_t, so the cast turns it into the negative number
    // -2147352572, the form in which the error value holds it.
    EXPECT_EQ(Variant::omitted().as<ErrorValue>().code, static_cast<int32_t>(0x80020004u));
    // Automation passes a true Boolean as -1, with all bits set, not as 1.
    EXPECT_EQ(VariantBool{true}.wire(), -1);
    // 1234.56789 * 10000 is 12345678.9, which is rounded to 12345679 and not cut off.
    EXPECT_EQ(Currency::fromDouble(1234.56789).scaled, 12345679);
    // A zero is a value that was given; only the absence of a value counts as missing.
    EXPECT_FALSE(Variant(int32_t{0}).isMissing());
}

TEST(SaveFormat, TheNameAndFileFormatChooseTheFilterAndMustAgree) {
    const Variant o = Variant::omitted();
    struct Case {
        const char* name;
        Variant fileFormat;
        const char* filter; // nullptr: refused
        const char* message = "";
    };
    // 56 and -4143 both ask for the .xls format. A double is taken when it is whole, so 51.0 works
    // and 51.5 is refused, and text is refused even when it reads "51". The messages repeat the
    // extension as typed, capitals included.
    const Case cases[] = {
        {"C:\\Cars.xls", o, "MS Excel 97"},
        {"C:\\Cars.xls", Variant(int32_t{56}), "MS Excel 97"},
        {"C:\\Cars.XLS", Variant(int32_t{-4143}), "MS Excel 97"},
        {"C:\\Cars", o, "MS Excel 97"}, // as before the Open XML formats: no extension, Excel 97-2003
        {"C:\\Cars.xlsx", o, "Calc MS Excel 2007 XML"},
        {"C:\\Reports\\Cars.XLSX", o, "Calc MS Excel 2007 XML"},
        {"C:\\Cars.xlsx", Variant(int32_t{51}), "Calc MS Excel 2007 XML"},
        {"C:\\Cars.xlsx", Variant(51.0), "Calc MS Excel 2007 XML"},
        {"C:\\Cars", Variant(int32_t{51}), "Calc MS Excel 2007 XML"},
        {"C:\\Cars.xlsm", o, "Calc MS Excel 2007 VBA XML"},
        {"C:\\Cars.xlsm", Variant(int32_t{52}), "Calc MS Excel 2007 VBA XML"},
        {"C:\\Cars.xlsx", Variant(int32_t{56}), nullptr,
         "the name ends in .xlsx, but FileFormat 56 asks for an Excel 97-2003 (.xls) workbook; end the name "
         "in .xls or give FileFormat 51"},
        {"C:\\Cars.XLSX", Variant(int32_t{-4143}), nullptr, "the name ends in .XLSX, but FileFormat -4143"},
        {"C:\\Cars.xls", Variant(int32_t{51}), nullptr,
         "the name ends in .xls, but FileFormat 51 asks for an Open XML (.xlsx) workbook"},
        {"C:\\Cars.xlsm", Variant(int32_t{51}), nullptr, "FileFormat 51 asks for an Open XML (.xlsx)"},
        {"C:\\Cars.xlsx", Variant(int32_t{52}), nullptr, "give FileFormat 51"},
        {"C:\\Cars.xls", Variant(int32_t{50}), nullptr, "FileFormat 50 cannot be written"},
        {"C:\\Cars.xlsx", Variant(51.5), nullptr, "FileFormat 51.5 cannot be written"},
        {"C:\\Cars.xlsx", Variant(QStringLiteral("51")), nullptr, "FileFormat of type String cannot"},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        try {
            const SaveFormat format = saveFormatFor(name, c.fileFormat, QStringLiteral("Saving"));
            // When a name that should be refused is accepted, c.filter is null and this comparison
            // fails, so no separate failure line is needed.
            EXPECT_STREQ(format.filterName, c.filter) << c.name;
        } catch (const calc::Error& e) {
            // The reverse case: an error for a name that should be accepted fails here, because
            // its filter is not null.
            EXPECT_EQ(c.filter, nullptr) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
            // The third argument of saveFormatFor opens the message. rfind with position 0 looks
            // only at the start of the text, so this tests for a prefix.
            EXPECT_EQ(std::string(e.what()).rfind("Saving: ", 0), 0u) << e.what();
        }
    }
}
