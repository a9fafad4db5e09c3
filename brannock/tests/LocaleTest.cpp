// The automation windows under the user's number settings, through the programs' own start-up (the
// application object takes the process's locale from the environment, as the programs do): ctest runs this
// binary under English, German, and a German number format with an English-speaking language. Every amount
// reaches the office as a number, every figure shows the office's number with the user's separator, and the
// saved report holds numbers in either format, read back by our reader and by python3-xlrd or
// python3-openpyxl.
#include "book/Workbook.h"
#include "brannock/Ole_1.h"
#include "calc/tests/SharedOffice.h"
#include "database/DatabaseSettings.h"
#include "dataset/SqlTable.h"
#include "formats/Open.h"
#include "tamsin/Ole_1.h"
#include "testsupport/ScriptedDialogs.h"
#include "testsupport/TestPaths.h"
#include "testsupport/ToolRun.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QUuid>
#include <gtest/gtest.h>
#include <iostream>

using namespace Qt::StringLiterals;

namespace {

calc::SessionOptions testInstance() {
    calc::SessionOptions options = calc::testing::testOptions();
    options.sharedPipeName = u"wb_locale_test_"_s + QUuid::createUuid().toString(QUuid::Id128).left(12);
    return options;
}

// The setting under test, for the measurements printed beside the results.
QString setting() {
    return u"LANG=%1 LC_NUMERIC=%2 (decimal separator '%3')"_s.arg(
        qEnvironmentVariable("LANG"), qEnvironmentVariable("LC_NUMERIC"), QLocale().decimalPoint());
}

// "1036.76" with the user's separator.
QString inUsersNotation(const char* pointText) {
    return QString::fromLatin1(pointText).replace(u'.', QLocale().decimalPoint());
}

class Locale : public testing::Test {
protected:
    void SetUp() override {
        qputenv("WB_DRIVE_C", drive.path().toUtf8());
        qunsetenv("WB_CARS_REPORT"); // "C:\Cars.xls" unless a test names another
        QFile::remove(database::DatabaseSettings::sqliteFilePath()); // the seeded catalog, fresh
    }
    void TearDown() override { qunsetenv("WB_DRIVE_C"); }

    testsupport::ScriptedDialogs dialogs;
    testsupport::ScratchDir drive;
};

} // namespace

TEST_F(Locale, TheDepreciationFigureIsTheOfficesNumberWithTheUsersSeparator) {
    brannock::TForm1 form(testInstance());
    form.btnDDBClick();
    const QString plain = form.lblCarDep->text();
    form.cbLocalFormat->click();
    const QString local = form.lblCarDep->text();
    std::cout << "[ figures  ] " << setting().toStdString() << ": \"" << plain.toStdString() << "\", with "
              << "\"Format Locally\" \"" << local.toStdString() << "\"" << std::endl;
    EXPECT_EQ(plain, u"Car Depreciation = "_s + inUsersNotation("1036.759"));
    EXPECT_EQ(local, u"Car Depreciation = "_s + inUsersNotation("1036.76"));

    // Far beyond the currency range the figure keeps its sign (the cell holds about 8.9105E17).
    form.edtCarPrice->setText(u"99999999999999999999"_s);
    EXPECT_EQ(form.lblCarDep->text(), u"Car Depreciation = "_s + inUsersNotation("8.9105176E17"));
    form.cbLocalFormat->click();
    EXPECT_EQ(form.lblCarDep->text(), u"Car Depreciation = "_s + inUsersNotation("8.910517563299E17"));

    // A fractional amount typed with the user's separator is a number to the office.
    form.edtCarPrice->setText(inUsersNotation("16250.5"));
    form.edtSalvagePrice->setText(u"2250"_s);
    form.edtMonthNumber->setText(u"1"_s);
    EXPECT_EQ(form.lblCarDep->text(), u"Car Depreciation = "_s + inUsersNotation("861.2765"));
    EXPECT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(u'\n').toStdString();
    form.XLApp().Quit();
}

TEST_F(Locale, TheCalculatedFieldAndTheSavedReportHoldNumbers) {
    brannock::TForm1 form(testInstance());
    form.btnDDBClick();
    form.btnShowCarsClick();
    ASSERT_TRUE(form.CarsTB->isOpen());
    form.CarsTB->setRecNo(4);
    ASSERT_EQ(form.CarsTB->fieldByName(u"CarName"_s).asString(), u"Toyota Corolla"_s);
    EXPECT_NEAR(form.CarsTB->fieldByName(u"Depreciation"_s).asDouble(), 861.2765, 1e-4);

    form.btnOpenCars2Click();
    form.btnPushDataToExcelClick();
    form.btnApplyFormattingClick();
    form.btnSaveWorkbookClick();
    qputenv("WB_CARS_REPORT", "C:\\Cars.xlsx"); // the same report as Open XML
    form.btnSaveWorkbookClick();
    qunsetenv("WB_CARS_REPORT");
    form.btnDiscandQuitClick();
    EXPECT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(u'\n').toStdString();

    // Cell types as xlrd numbers them (2 a number, 1 a text); openpyxl reads the Open XML file's cached
    // results.
    const struct {
        const char* file;
        QString script;
    } reports[] = {
        {"Cars.xls", u"import sys, xlrd\n"
                     u"s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                     u"for r in range(4, 11):\n"
                     u"    print(s.cell_value(r, 0), [s.cell_type(r, c) for c in range(1, 6)],"
                     u" s.cell_value(r, 1), round(s.cell_value(r, 5), 4))\n"_s},
        {"Cars.xlsx", u"import sys, openpyxl\n"
                      u"s = openpyxl.load_workbook(sys.argv[1], data_only=True).worksheets[0]\n"
                      u"n = lambda v: 2 if isinstance(v, (int, float)) else 1\n"
                      u"for r in range(5, 12):\n"
                      u"    print(s.cell(r, 1).value, [n(s.cell(r, c).value) for c in range(2, 7)],"
                      u" float(s.cell(r, 2).value), round(s.cell(r, 6).value, 4))\n"
                      u"print(s['F5'].number_format)\n"_s},
    };
    for (const auto& report : reports) {
        SCOPED_TRACE(report.file);
        const QString saved = drive.file(QString::fromUtf8(report.file));
        const std::unique_ptr<book::Workbook> book = formats::open(saved);
        const book::Sheet& sheet = book->sheet(0);
        ASSERT_EQ(sheet.cell(7, 0).text(), u"Toyota Corolla"_s);
        EXPECT_EQ(sheet.cell(7, 1).number(), 16250.5) << "Original Cost is not a number";
        EXPECT_EQ(sheet.cell(7, 2).number(), 2250);
        EXPECT_NEAR(sheet.cell(7, 5).number(), 861.2765, 1e-4);
        EXPECT_EQ(sheet.cell(9, 1).number(), 11995.99) << "Renault Clio";
        EXPECT_EQ(sheet.cell(10, 2).number(), 5125.25) << "Audi A4 Avant";
        EXPECT_EQ(book->formatString(sheet.xfAt(7, 5)), u"0.00"_s) << "the format in the file's own notation";

        const testsupport::ToolRun run =
            testsupport::runTool(QStringLiteral(WB_SYSTEM_PYTHON), {u"-c"_s, report.script, saved});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        QStringList rows = run.out.trimmed().split(u'\n');
        if (book->format() == book::Format::Xlsx) {
            EXPECT_EQ(rows.takeLast(), u"0.00"_s);
        }
        ASSERT_EQ(rows.size(), 7) << run.out.toStdString();
        for (const QString& row : rows)
            EXPECT_TRUE(row.contains(u"[2, 2, 2, 2, 2]"_s)) << row.toStdString();
        EXPECT_EQ(rows[3], u"Toyota Corolla [2, 2, 2, 2, 2] 16250.5 861.2765"_s);
        std::cout << "[ saved    ] " << setting().toStdString() << ", " << report.file << ": "
                  << rows[3].toStdString() << std::endl;
    }
}

TEST_F(Locale, TamsinAddsFractionalNumbersTypedWithTheUsersSeparator) {
    tamsin::TForm1 form(testInstance());
    form.Edit2->setText(inUsersNotation("1.5"));
    form.Edit3->setText(inUsersNotation("2.25"));
    form.Button3Click(nullptr);
    EXPECT_EQ(form.lblSum->text(), inUsersNotation("3.75"));
    EXPECT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(u'\n').toStdString();
    form.XLApp().Quit();
    form.XLApp().Disconnect();
}
