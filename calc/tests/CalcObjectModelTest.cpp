// The object model against a real headless LibreOffice.
#include "book/Workbook.h"
#include "calc/Document.h"
#include "calc/tests/SharedOffice.h"
#include "formats/Open.h"
#include "testsupport/TestPaths.h"
#include "xls/Workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace calc;
using calc::testing::scratchSheet;
using calc::testing::sharedApp;

namespace {

// Rows and columns count from 1. The default "value2" gives the plain number, while "value" turns
// it into a date or a currency by the cell's format, so a test that cares about the type must name
// the member.
Variant valueOf(const Worksheet& sheet, int row, int col, const char* member = "value2") {
    return sheet.Cells().Item(row, col).Get(QString::fromUtf8(member));
}

// Sends text even for numbers, so what the cell holds depends on how typed input is read: "20" is
// expected back as the number 20.0, not as a string.
void put(const Worksheet& sheet, int row, int col, const QString& text) {
    sheet.Cells().Item(row, col).Put(QStringLiteral("value2"), Variant(text));
}

// The files of a folder, but for the lock file the office keeps beside a workbook while it has it open.
QStringList filesIn(const QString& folder) {
    // Hidden files are listed too, since a leftover whose name starts with a dot would otherwise
    // go unseen.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    // The scratch workbooks are still open when the tests list the folder, so their lock files are
    // expected and must not count as leftovers.
    names.removeIf([](const QString& name) { return name.startsWith(QStringLiteral(".~lock.")); });
    return names;
}

} // namespace

TEST(CalcApplication, VersionIsTheOfficeOwnDecimalText) {
    const QString version = sharedApp().Version(1024);
    // Exactly two groups of digits with a point between them: "7.4" passes, while "7,4" or "7.4.1"
    // fails.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+$")).match(version).hasMatch())
        << version.toStdString();
}

TEST(CalcApplication, WorkbooksAddAppendsAOneSheetWorkbookInOrderOfOpening) {
    // The instance is shared by the whole binary, so other tests may have left workbooks open. The
    // counts are therefore compared with this starting figure, not with fixed numbers.
    const int32_t before = sharedApp().Workbooks().Count();
    // -4167 is xlWBATWorksheet, the template that asks for a workbook with a single worksheet.
    const Workbook added = sharedApp().Workbooks().Add(Variant(int32_t{-4167}), 0);
    EXPECT_EQ(sharedApp().Workbooks().Count(), before + 1);
    EXPECT_EQ(added.Sheets().Count(), 1);
    // Item counts from 1 in order of opening, so with 2 workbooks open before, the new one is item
    // 3.
    EXPECT_TRUE(sharedApp().Workbooks().Item(Variant(before + 1)).isSameAs(added));
    // In an instance that had no workbook, item 1 is the added workbook itself and the check below
    // would not hold.
    if (before > 0) {
        EXPECT_FALSE(sharedApp().Workbooks().Item(Variant(int32_t{1})).isSameAs(added));
    }
    // One past the end raises instead of giving an empty object; the same goes for sheet 2 of a
    // one-sheet workbook.
    EXPECT_THROW(sharedApp().Workbooks().Item(Variant(before + 2)), calc::Error);
    EXPECT_THROW(added.Sheets().Item(2), calc::Error);
}

TEST(CalcRange, TextIsTakenAsTypedInput) {
    const auto s = scratchSheet();
    struct Case {
        QString typed;
        Variant expected;
    };
    // A leading apostrophe makes the rest text and is not part of the value, so '20 comes back as
    // the string 20. A lone = is no formula and stays text, a sentence with a date in it is not
    // turned into a date, and an empty string gives an empty value, not an empty text.
    const Case cases[] = {
        {QStringLiteral("20"), Variant(20.0)},
        {QStringLiteral("1.5"), Variant(1.5)},
        {QStringLiteral("-3"), Variant(-3.0)},
        {QStringLiteral("Developers Meeting 13th March 2007"),
         Variant(QStringLiteral("Developers Meeting 13th March 2007"))},
        {QStringLiteral("Edit2"), Variant(QStringLiteral("Edit2"))},
        {QStringLiteral("'20"), Variant(QStringLiteral("20"))},
        {QStringLiteral("="), Variant(QStringLiteral("="))},
        {QString(), Variant()},
    };
    int row = 1;
    for (const Case& c : cases) {
        // Each case gets a row of its own, so nothing an earlier entry left in a cell can affect
        // how the next is read.
        put(s.sheet, row, 1, c.typed);
        EXPECT_EQ(valueOf(s.sheet, row, 1), c.expected) << "typed: " << c.typed.toStdString();
        ++row;
    }
}

TEST(CalcRange, ExcelFormulasInA1AndR1C1) {
    const auto s = scratchSheet();
    put(s.sheet, 1, 1, QStringLiteral("20"));
    put(s.sheet, 1, 2, QStringLiteral("30"));
    // The function name is in lower case on purpose; it must be recognised all the same.
    put(s.sheet, 1, 3, QStringLiteral("=sum(A1:B1)"));
    EXPECT_EQ(valueOf(s.sheet, 1, 3), Variant(50.0));
    // Seen from D1, column 4, the offsets -3 and -2 lead to columns 1 and 2. The sum is that of
    // A1:B1, so the result is (20 + 30) * 2 = 100.
    put(s.sheet, 1, 4, QStringLiteral("=SUM(RC[-3]:RC[-2])*2"));
    EXPECT_EQ(valueOf(s.sheet, 1, 4), Variant(100.0));
    // RC[1] stands inside a string literal: it must neither make this an R1C1 formula nor be
    // rewritten as a cell. A1 holds 20, so the first branch is taken and the literal comes back
    // unchanged.
    put(s.sheet, 2, 1, QStringLiteral("=IF(A1>10,\"big RC[1]\",\"small\")"));
    EXPECT_EQ(valueOf(s.sheet, 2, 1), Variant(QStringLiteral("big RC[1]")));
    // Text in both cells: the sum is 0, as Excel gives it.
    put(s.sheet, 3, 1, QStringLiteral("Edit2"));
    put(s.sheet, 3, 2, QStringLiteral("Edit3"));
    put(s.sheet, 3, 3, QStringLiteral("=sum(A3:B3)"));
    EXPECT_EQ(valueOf(s.sheet, 3, 3), Variant(0.0));
}

TEST(CalcRange, DepreciationFormulaGivesExcelsDB) {
    const auto s = scratchSheet();
    const QStringList inputs{QStringLiteral("20000"), QStringLiteral("1500"), QStringLiteral("36"),
                             QStringLiteral("5")};
    // Both rows get the same inputs, so the A1 formula in row 1 and the R1C1 formula in row 2 must
    // agree.
    for (int row : {1, 2})
        for (int c = 0; c < 4; ++c)
            put(s.sheet, row, c + 1, inputs[c]);
    put(s.sheet, 1, 5, QStringLiteral("=IF(IsError(DB(A1,B1,C1,D1)),-1,DB(A1,B1,C1,D1))"));
    // From column E the offsets -4 to -1 are columns A to D of the same row, so this reads A2:D2.
    put(s.sheet, 2, 5,
        QStringLiteral("=IF(IsError(DB(RC[-4],RC[-3],RC[-2],RC[-1])),-1,DB(RC[-4],RC[-3],RC[-2],RC[-1]))"));
    for (int row : {1, 2}) {
        const Variant v = valueOf(s.sheet, row, 5, "value2");
        // The assertion ends the test when the cell holds another type, such as an error value,
        // before the value is taken as a double.
        ASSERT_TRUE(v.is<double>()) << v.typeName().toStdString();
        // DB rounds its rate to three places: 1 - (1500 / 20000)^(1/36) becomes 0.069. Period 5
        // then gives 20000 * 0.931^4 * 0.069 = 1036.758991; with the unrounded rate it would be
        // about 1041.
        EXPECT_NEAR(v.as<double>(), 1036.758991, 1e-6) << "row " << row;
    }
    // The office formats a DB result as currency, so "value" gives a currency value of four decimals.
    EXPECT_EQ(valueOf(s.sheet, 1, 5, "value"), Variant(Currency{10367590}));
    // A life of 0 is an error for DB: the formula's own guard answers -1.
    put(s.sheet, 2, 3, QStringLiteral("0"));
    // Only C2 was changed, so this also shows that the formula in E2 is calculated again when one
    // of its inputs changes.
    EXPECT_EQ(valueOf(s.sheet, 2, 5), Variant(-1.0));
}

TEST(CalcRange, ValueGivesDateAndCurrencyByFormatValue2Never) {
    const auto s = scratchSheet();
    put(s.sheet, 1, 1, QStringLiteral("39155")); // 14 March 2007
    // Range takes two corner cells; the same name twice means a single cell. The format leaves the
    // stored number alone and decides only what "value" makes of it.
    s.sheet.Range(QStringLiteral("A1"), QStringLiteral("A1")).SetNumberFormat(QStringLiteral("DD/MM/YYYY"));
    put(s.sheet, 1, 2, QStringLiteral("1234.5"));
    s.sheet.Range(QStringLiteral("B1"), QStringLiteral("B1"))
        .SetNumberFormat(QStringLiteral("[$$-409]#,##0.00"));
    // The first = opens the formula and the second compares, so the cell holds the logical value
    // TRUE.
    put(s.sheet, 1, 3, QStringLiteral("=1=1"));

    EXPECT_EQ(valueOf(s.sheet, 1, 1, "value"), Variant(DateValue{39155}));
    // Member names are matched without regard to letter case, hence the mixed spellings in these
    // lines.
    EXPECT_EQ(valueOf(s.sheet, 1, 1, "VALUE2"), Variant(39155.0));
    // 1234.5 in ten-thousandths is 12345000.
    EXPECT_EQ(valueOf(s.sheet, 1, 2, "Value"), Variant(Currency{12345000}));
    EXPECT_EQ(valueOf(s.sheet, 1, 2, "value2"), Variant(1234.5));
    // A logical result keeps its Boolean type and does not come back as the number 1.
    EXPECT_EQ(valueOf(s.sheet, 1, 3, "value2"), Variant::boolean(true));
    // A member name that Get does not support raises instead of giving an empty value.
    EXPECT_THROW(valueOf(s.sheet, 1, 1, "formula"), calc::Error);
}

// Beyond about 9.2E14 a currency value cannot hold the number: it comes back as the double it is, never
// wrapped into a figure of the other sign.
TEST(CalcRange, CurrencyFormattedValuesOutsideTheCurrencyRangeComeBackAsDoubles) {
    const auto s = scratchSheet();
    // The figures lie on both sides of the limit. 123456789012.5 * 10000 = 1234567890125000 fits a
    // signed 64-bit integer, but 1E15 * 10000 = 1E19 is above its maximum of about 9.22E18 and
    // would turn negative if it wrapped.
    const struct {
        const char* typed;
        Variant expected;
    } cases[] = {
        {"2.569E18", Variant(2.569e18)},
        {"-2.569E18", Variant(-2.569e18)},
        {"123456789012.5", Variant(Currency{1234567890125000})},
        {"1E15", Variant(1e15)},
    };
    int row = 1;
    for (const auto& c : cases) {
        put(s.sheet, row, 1, QString::fromLatin1(c.typed));
        // The currency format is needed for the test to mean anything: without it "value" would
        // have no reason to try a currency.
        s.sheet.Range(QStringLiteral("A%1").arg(row), QStringLiteral("A%1").arg(row))
            .SetNumberFormat(QStringLiteral("[$$-409]#,##0.00"));
        EXPECT_EQ(valueOf(s.sheet, row, 1, "value"), c.expected) << c.typed;
        ++row;
    }
}

// The office reads typed input in its own locale, which need not be the user's number format: a number
// written in the user's notation is that number whatever the office's locale.
TEST(CalcRange, NumbersInTheUsersNotationAreNumbersWhateverTheOfficesLocale) {
    const auto s = scratchSheet();
    // A default-constructed QLocale copies the current default, which is what gets put back below.
    const QLocale before;
    // German notation has a comma as its decimal separator, so "16250,5" means 16250.5 here.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    put(s.sheet, 1, 1, QStringLiteral("16250,5"));
    put(s.sheet, 2, 1, QStringLiteral("-1,5E3"));
    put(s.sheet, 3, 1, QStringLiteral(" 20 "));
    put(s.sheet, 4, 1, QStringLiteral("16.250,5")); // thousands separators: left to the office's reading
    // The default locale belongs to the whole process. It is put back before the checks, so that
    // later tests do not run under German notation.
    QLocale::setDefault(before);
    EXPECT_EQ(valueOf(s.sheet, 1, 1), Variant(16250.5));
    EXPECT_EQ(valueOf(s.sheet, 2, 1), Variant(-1500.0));
    EXPECT_EQ(valueOf(s.sheet, 3, 1), Variant(20.0));
    // What the office makes of this text depends on its own locale, so the check asks only that
    // the entry was not lost.
    EXPECT_FALSE(valueOf(s.sheet, 4, 1).isEmpty());
}

TEST(CalcRange, ErrorCellsComeBackAsErrorValues) {
    const auto s = scratchSheet();
    put(s.sheet, 1, 1, QStringLiteral("=1/0"));
    // 2007 is Excel's error number for #DIV/0!.
    EXPECT_EQ(valueOf(s.sheet, 1, 1), Variant(ErrorValue{2007}));
}

TEST(CalcRange, ItemCountsFromTheBlocksFirstCellAndRefusesOutsideTheSheet) {
    const auto s = scratchSheet();
    // The corners are given in the wrong order on purpose: the block is put in order, top left to
    // bottom right, before its address is made.
    const Range block = s.sheet.Range(QStringLiteral("C3"), QStringLiteral("B2"));
    EXPECT_EQ(block.address(), QStringLiteral("B2:C3"));
    // Item counts from the block's own first cell, B2, so (2, 2) is C3, which is row 3, column 3
    // of the sheet.
    block.Item(2, 2).Put(QStringLiteral("value"), Variant(QStringLiteral("x")));
    EXPECT_EQ(valueOf(s.sheet, 3, 3), Variant(QStringLiteral("x")));
    // Rows start at 1, so row 0 is outside the sheet; F0 in the next line is refused for the same
    // reason.
    EXPECT_THROW(s.sheet.Cells().Item(0, 1), calc::Error);
    EXPECT_THROW(s.sheet.Range(QStringLiteral("F1"), QStringLiteral("F0")), calc::Error);
    // The block covers four cells, and Put does not spread one value over them.
    EXPECT_THROW(block.Put(QStringLiteral("value"), Variant(1.0)), calc::Error);
}

TEST(CalcRange, FormattingCallsReachTheSheet) {
    const auto s = scratchSheet();
    EXPECT_NO_THROW(s.sheet.Range(QStringLiteral("A1"), QStringLiteral("A1")).SetColumnWidth(20));
    EXPECT_NO_THROW(s.sheet.Range(QStringLiteral("B1"), QStringLiteral("E1")).SetColumnWidth(12));
    EXPECT_NO_THROW(s.sheet.Range(QStringLiteral("A3"), QStringLiteral("F3")).Font().SetBold(true));
    EXPECT_THROW(s.sheet.Range(QStringLiteral("A1"), QStringLiteral("A1")).SetColumnWidth(-1), calc::Error);
}

TEST(CalcWorksheet, NameInUseOrUnacceptableRaisesAndKeepsTheName) {
    auto s = scratchSheet();
    s.sheet.SetName(QStringLiteral("Test Sheet"));
    EXPECT_EQ(s.sheet.Name(), QStringLiteral("Test Sheet"));
    s.sheet.SetName(QStringLiteral("Test Sheet")); // its own name again is fine

    // A name in another workbook does not clash; one in the same workbook does.
    Worksheet elsewhere = scratchSheet().sheet;
    elsewhere.SetName(QStringLiteral("Taken"));
    // Goes past the object model, straight to the office's document, to put a second sheet beside
    // the first. Positions count from 0 here, so 1 means after the first sheet.
    s.book.document()->model()->getSheets()->insertNewByName(rtl::OUString("Taken"), 1);
    try {
        // Differs from "Taken" only in letter case, which is enough for a clash.
        s.sheet.SetName(QStringLiteral("taken"));
        ADD_FAILURE() << "a name in use was accepted";
    } catch (const calc::Error& e) {
        // The text is checked so that an error with some other cause does not pass for the clash.
        EXPECT_NE(std::string(e.what()).find("already taken"), std::string::npos) << e.what();
    }
    EXPECT_EQ(s.sheet.Name(), QStringLiteral("Test Sheet"));
    // A square bracket is not allowed in a sheet name. The refusal must leave the earlier name in
    // place, as the next line checks.
    EXPECT_THROW(s.sheet.SetName(QStringLiteral("a[b")), calc::Error);
    EXPECT_EQ(s.sheet.Name(), QStringLiteral("Test Sheet"));
}

// The name's extension, in any letter case, or FileFormat picks the format; our reader tells it from the
// file's content.
TEST(CalcWorksheet, SaveAsWritesTheFormatTheNameOrFileFormatAsksForUnderTheDriveFolder) {
    const Variant o = Variant::omitted();
    // The file name is expected exactly as typed: "Cars.XLSX" keeps its capitals and "Cars" gets
    // no extension. The reader reports a macro-enabled .xlsm as Xlsx too.
    const struct {
        const char* typed;
        Variant fileFormat;
        const char* file;
        book::Format format;
        QByteArray magic;
    } cases[] = {
        {"C:\\Cars.xls", o, "Cars.xls", book::Format::Xls, QByteArray("\xD0\xCF\x11\xE0", 4)},
        {"C:\\Cars.xlsx", o, "Cars.xlsx", book::Format::Xlsx, QByteArray("PK\x03\x04", 4)},
        {"C:\\Cars.XLSX", Variant(int32_t{51}), "Cars.XLSX", book::Format::Xlsx, QByteArray("PK\x03\x04", 4)},
        {"C:\\Cars.xlsm", Variant(int32_t{52}), "Cars.xlsm", book::Format::Xlsx, QByteArray("PK\x03\x04", 4)},
        {"C:\\Cars", Variant(int32_t{51}), "Cars", book::Format::Xlsx, QByteArray("PK\x03\x04", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new folder for each case, so the listing below holds nothing from the case before.
        testsupport::ScratchDir dir;
        // This variable says which folder stands for drive C, so it must be set before SaveAs
        // resolves the name. It is removed after the save to keep it from other tests.
        qputenv("WB_DRIVE_C", dir.path().toUtf8());
        auto s = scratchSheet();
        s.sheet.SetName(QStringLiteral("We Sell Cars We Do"));
        put(s.sheet, 1, 1, QStringLiteral("Ford Focus"));
        put(s.sheet, 1, 2, QStringLiteral("20000"));
        put(s.sheet, 1, 3, QStringLiteral("=B1/2"));
        s.sheet.SaveAs(Variant(QString::fromUtf8(c.typed)), c.fileFormat, o, o, o, Variant::boolean(false), o,
                       o, o, Variant(int32_t{1024}));
        qunsetenv("WB_DRIVE_C");

        const QString path = dir.file(QString::fromUtf8(c.file));
        EXPECT_EQ(filesIn(dir.path()), QStringList{QString::fromUtf8(c.file)}) << "temporary file left behind";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Checks the first bytes apart from our reader, so a mistake in the reader's own format
        // detection cannot hide a wrong file.
        EXPECT_EQ(file.read(4), c.magic);
        const std::unique_ptr<book::Workbook> book = formats::open(path);
        EXPECT_EQ(book->format(), c.format);
        // Must hold before sheet 0 is taken below.
        ASSERT_EQ(book->sheetCount(), 1);
        const book::Sheet& sheet = book->sheet(0);
        EXPECT_EQ(sheet.name(), QStringLiteral("We Sell Cars We Do"));
        // The reader counts rows and columns from 0, so its cell (0, 0) is Item(1, 1) of the
        // object model.
        EXPECT_EQ(sheet.cell(0, 0).text(), QStringLiteral("Ford Focus"));
        EXPECT_EQ(sheet.cell(0, 1).number(), 20000.0);
        // B1/2 is 20000 / 2. The result and the formula must both survive the save.
        EXPECT_EQ(sheet.cell(0, 2).number(), 10000.0);
        EXPECT_TRUE(sheet.cell(0, 2).isFormula());
    }
}

// "C:\Cars.xls" may be a link to a file kept elsewhere: the file is replaced, the link stays, and the
// file keeps its permissions.
TEST(CalcWorksheet, SaveAsThroughASymbolicLinkReplacesTheFileItLeadsTo) {
    testsupport::ScratchDir dir;
    QDir().mkpath(dir.file(QStringLiteral("kept")));
    const QString real = dir.file(QStringLiteral("kept/Cars.xls"));
    const QString link = dir.file(QStringLiteral("Cars.xls"));
    {
        QFile f(real);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // Mode 0640 is not what a new file gets under the usual umask of 022, which is 0644, so
    // permissions lost in the save would show.
    ASSERT_TRUE(QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    // The link's target is relative and so is resolved from the folder the link lies in.
    ASSERT_TRUE(QFile::link(QStringLiteral("kept/Cars.xls"), link));
    auto s = scratchSheet();
    put(s.sheet, 1, 1, QStringLiteral("Ford Focus"));
    s.sheet.SaveAs(Variant(link));
    // Writing a new file over the link's own name would turn it into a plain file and leave the
    // old content in "kept".
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &st), 0);
    // The mask drops the file type bits of st_mode and keeps the permission bits with the set-id
    // and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(xls::Workbook::open(real).sheet(0).cell(0, 0).text(), QStringLiteral("Ford Focus"));
    EXPECT_EQ(filesIn(dir.file(QStringLiteral("kept"))), QStringList{QStringLiteral("Cars.xls")});
}

// Before, the office's own refusal: "SfxBaseModel::impl_store ... failed: 0x11b(Error Area:Io Class:Abort
// Code:27)".
TEST(CalcWorksheet, SaveAsOverAFileAnotherOfficeHoldsOpenSaysSoAndWritesNothing) {
    testsupport::ScratchDir dir;
    // The office's lock file lies beside the workbook and is named after it: ".~lock.", the full
    // file name, then "#".
    const QString target = dir.file(QStringLiteral("Cars.xls")), lock = dir.file(QStringLiteral(".~lock.Cars.xls#"));
    // The lock's fields are separated by commas. The first is empty here, and the next three are
    // the user, the host and the time that the expected message repeats.
    for (const auto& [path, content] : {std::pair{target, QByteArray("an older report")},
                                        std::pair{lock, QByteArray(",ann,pc7,04.01.2027 16:20,file:///home/ann/.config/libreoffice/4;")}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    auto s = scratchSheet();
    put(s.sheet, 1, 1, QStringLiteral("Ford Focus"));
    try {
        s.sheet.SaveAs(Variant(target));
        ADD_FAILURE() << "saved over a file open in another office";
    } catch (const calc::Error& e) {
        // The whole message is compared. Its %1 stands twice, and the one arg call fills both
        // places with the path.
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("Saving the workbook of sheet \u201CSheet1\u201D as %1: the file \u201C%1\u201D is open in "
                                 "LibreOffice (user \u201Cann\u201D on host \u201Cpc7\u201D, since 04.01.2027 16:20; "
                                 "its lock file is \u201C.~lock.Cars.xls#\u201D); nothing was written. Close it "
                                 "there, then save again.")
                      .arg(target));
    }
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("an older report"));
    // Closed there, the report is saved, and saved again while this office holds it.
    ASSERT_TRUE(QFile::remove(lock));
    s.sheet.SaveAs(Variant(target));
    EXPECT_TRUE(QFileInfo::exists(lock)) << "the office holds what it saved";
    // The lock now belongs to this office itself and must not be taken for someone else's.
    s.sheet.SaveAs(Variant(target));
    EXPECT_EQ(xls::Workbook::open(target).sheet(0).cell(0, 0).text(), QStringLiteral("Ford Focus"));
}

TEST(CalcWorksheet, SaveAsIntoAMissingFolderOrInAFormatItsNameContradictsRaisesAndWritesNothing) {
    testsupport::ScratchDir dir;
    const auto s = scratchSheet();
    // The folder "missing" is never made, and SaveAs must raise instead of making it.
    const QString target = dir.file(QStringLiteral("missing/Cars.xls"));
    EXPECT_THROW(s.sheet.SaveAs(Variant(target)), calc::Error);
    // FileFormat 51 asks for an Open XML workbook, which contradicts a name ending in .xls.
    EXPECT_THROW(s.sheet.SaveAs(Variant(dir.file(QStringLiteral("x.xls"))), Variant(int32_t{51})),
                 calc::Error);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    // An existing report stays as it was.
    const QString existing = dir.file(QStringLiteral("Cars.xlsx"));
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an older report");
    }
    try {
        s.sheet.SaveAs(Variant(existing), Variant(int32_t{56}));
        ADD_FAILURE() << "an Excel 97-2003 file was written under an Open XML name";
    } catch (const calc::Error& e) {
        // Only the part that names the conflict is compared, so the advice after it can be
        // reworded without breaking this test.
        EXPECT_NE(std::string(e.what()).find("the name ends in .xlsx, but FileFormat 56"), std::string::npos)
            << e.what();
    }
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("an older report"));
    // The refusal must not leave a temporary file beside the report either.
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("Cars.xlsx")});
}
