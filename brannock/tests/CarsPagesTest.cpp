// "Excel Does Calc Fields" and "Saving Workbook Data" as a user drives them: the real window, a headless
// office of its own, the catalog on SQLite (and the field texts on PostgreSQL too), the saved report read
// back by our reader and by python3-xlrd or python3-openpyxl.
#include "book/Workbook.h"
#include "brannock/CarsReport.h"
#include "brannock/Ole_1.h"
#include "calc/tests/SharedOffice.h"
#include "common/data/DataSources.h"
#include "database/DatabaseConnection.h"
#include "database/tests/PgTestDatabase.h"
#include "dataset/DatasetModel.h"
#include "dataset/Field.h"
#include "dataset/SqlTable.h"
#include "formats/Open.h"
#include "testsupport/ScriptedDialogs.h"
#include "testsupport/TestPaths.h"
#include "testsupport/ToolRun.h"
#include "widgets/Application.h"
#include "widgets/ColumnListGrid.h"
#include "xls/Workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QUuid>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using brannock::TForm1;

namespace {

// DB(20000, 1500, 36, 5): the depreciation page's inputs, as the office computes them.
constexpr double kDefaultDepreciation = 1036.75899;

// Each test gets its own scratch directory as drive C:, a freshly seeded catalog and its own
// office instance. A test presses the form's buttons by calling their handlers and looks at the
// cells through unit(), the connection those handlers use.
class CarsPages : public testing::Test {
protected:
    void SetUp() override {
        // The form writes to paths such as "C:\Cars.xls"; this variable maps drive C: to the
        // scratch directory, which is where savedPath() looks.
        qputenv("WB_DRIVE_C", drive.path().toUtf8());
        qunsetenv("WB_CARS_REPORT"); // the report as "C:\Cars.xls" unless a test names another
        QFile::remove(database::DatabaseSettings::sqliteFilePath()); // the seeded catalog, fresh
        calc::SessionOptions options = calc::testing::testOptions();
        // Twelve hexadecimal digits of a fresh UUID make the pipe name unique, so a test neither
        // attaches to the office of another test nor to one that is already running.
        options.sharedPipeName = u"wb_cars_test_"_s + QUuid::createUuid().toString(QUuid::Id128).left(12);
        // The form comes last: by now the environment is set, the old catalog file is gone and the
        // pipe name is chosen, whatever its construction depends on.
        form = std::make_unique<TForm1>(options);
    }
    void TearDown() override {
        // Some tests never start the office or have already quit it, so only a live connection is
        // closed. This happens while the form, which owns the connection, still exists.
        if (form->XLApp().Connected())
            form->XLApp().Quit();
        qunsetenv("WB_DRIVE_C");
    }

    // The form's own connection, not a second one: XLRow, XLSheet and CalcFieldsOn seen here are
    // the values the handlers work with.
    automation::ExcelConnection& unit() { return form->Unit(); }
    void sql(const QString& statement) {
        // Runs on the form's own database connection, so the tables see the change when they are
        // next opened. A failed ASSERT leaves only this helper; the calling test goes on.
        QSqlQuery query(form->ADOConnection1->database());
        ASSERT_TRUE(query.exec(statement)) << statement.toStdString();
    }
    // Rows and columns count from 1 as in the spreadsheet, so cell(5, 2) is B5. The sheets read
    // back from a saved file count from 0, where the same cell is cell(4, 1).
    QString cell(int row, int col) { return unit().ReadExcelCell(row, col); }
    QString savedPath() const { return drive.file(u"Cars.xls"_s); }

    // Members are destroyed in reverse order: the form goes first, while the scratch directory and
    // the scripted dialogs it may still use are there.
    testsupport::ScriptedDialogs dialogs;
    testsupport::ScratchDir drive;
    std::unique_ptr<TForm1> form;
};

// The depreciation page with its stored inputs: E1 holds the formula, CalcFieldsOn is set.
void depreciationPage(TForm1& form) {
    // The handler starts the office and fills the inputs. Both conditions are needed by the
    // callers: without CalcFieldsOn the Depreciation field would not be calculated, and a disabled
    // button means the page is not ready.
    form.btnDDBClick();
    ASSERT_TRUE(form.Unit().CalcFieldsOn);
    ASSERT_TRUE(form.btnShowCars->isEnabled());
}

// Moves the table to the record, counted from 1, and reads the calculated field there. The move
// stays in effect, so calling this for rows in order also visits the records in order.
double depreciationAt(TForm1& form, int row) {
    form.CarsTB->setRecNo(row);
    return form.CarsTB->fieldByName(u"Depreciation"_s).asDouble();
}

} // namespace

TEST_F(CarsPages, TheFirstRecordIsCalculatedByTheOfficeAndShownAsCurrency) {
    depreciationPage(*form);
    form->btnShowCarsClick();
    ASSERT_TRUE(form->CarsTB->isOpen());
    // DB rounds the monthly rate to three decimals: 1 - (1500/20000)^(1/36) is 0.0694, so 0.069.
    // Month 5 then gives 20000 * 0.931^4 * 0.069 = 1036.759. An unrounded rate would miss the
    // tolerance.
    EXPECT_NEAR(form->CarsTB->fieldByName(u"Depreciation"_s).asDouble(), kDefaultDepreciation, 1e-4)
        << "Ford Focus: 20000, 1500, 36, 5";
    EXPECT_EQ(form->grdCars->visibleFields(), (QStringList{u"CarName"_s, u"Cost"_s, u"Salvage"_s, u"Life"_s,
                                                           u"Month_ID"_s, u"Depreciation"_s}));
    // Model rows count from 0, so row 0 is record 1. The column is looked up by field index and
    // not written as a number, which keeps the check right if fields are added before it.
    const QModelIndex first =
        form->grdCars->model()->index(0, form->CarsTB->fieldByName(u"Depreciation"_s).index());
    EXPECT_EQ(form->grdCars->model()->data(first).toString(), dataset::currencyText(1036.75899));
    EXPECT_EQ(form->grdCars->model()->headerData(first.column(), Qt::Horizontal).toString(),
              u"Depreciation\nin Month ID"_s);

    form->btnShowCarsClick(); // again: the open table stays as it is
    EXPECT_EQ(form->CarsTB->recNo(), 1);
    // Unloading drops the connection but the table is still open, so it is closed by hand;
    // otherwise the last check could not tell an ignored click from a table left open.
    form->btnUnloadExcelClick();
    form->CarsTB->close();
    form->btnShowCarsClick();
    EXPECT_FALSE(form->CarsTB->isOpen()) << "without a connection the button does nothing";
}

// Fixtures of their own: a Cost of 0 first (computed with the page's 20000), a Life of 0 (the previous
// record's life), and values for which DB fails (-1).
TEST_F(CarsPages, ZeroFieldsKeepThePreviousCellAndADbFailureGivesMinusOne) {
    sql(u"DELETE FROM Cars"_s);
    // The rows depend on their order. "Short" must come directly before "No life", because the
    // zero life is made up from whatever the earlier record left in the cell.
    sql(u"INSERT INTO Cars (CarName, Cost, Salvage, Life, Month_ID) VALUES "
        u"('No cost', '0', '1500', 36, 5), ('Short', '20000', '1500', 12, 5), ('No life', '20000', '1500', "
        u"0, 5), "
        u"('Too late', '20000', '1500', 36, 40)"_s);
    // Comes before the table is opened: it puts the page's 20000 into A1, the value that the first
    // record with its cost of 0 falls back on.
    depreciationPage(*form);
    form->btnShowCarsClick();
    EXPECT_NEAR(depreciationAt(*form, 1), kDefaultDepreciation, 1e-4) << "A1 kept the page's 20000";
    // DB(20000, 1500, 12, 5) has a rate of 0.194 and gives about 1637.46, far enough from 1036.76
    // to show which life was used.
    const double shortLife = depreciationAt(*form, 2);
    EXPECT_NEAR(depreciationAt(*form, 3), shortLife, 1e-9) << "calculated with the life of 12 before it";
    EXPECT_NE(shortLife, kDefaultDepreciation);
    // The formula turns the error of DB into -1, so a failed calculation is an ordinary number in
    // the field and not an exception.
    EXPECT_EQ(depreciationAt(*form, 4), -1.0) << "month 40 of 36";
    const dataset::Field& field = form->CarsTB->fieldByName(u"Depreciation"_s);
    EXPECT_EQ(field.displayText(field.value()), dataset::currencyText(-1.0));
}

TEST_F(CarsPages, EditingARecordRecalculatesItAfterEachChange) {
    depreciationPage(*form);
    form->btnShowCarsClick();
    // The change is not posted: setting a field in edit mode is enough to recalculate the record.
    // Month 40 lies beyond the life of 36, hence -1, and cancel() then drops the edit.
    form->CarsTB->edit();
    form->CarsTB->fieldByName(u"Month_ID"_s).setValue(40);
    EXPECT_EQ(form->CarsTB->fieldByName(u"Depreciation"_s).asDouble(), -1.0);
    form->CarsTB->cancel();
}

// The mend: a calculation that fails while the table opens leaves it closed and the grid whole; the next
// press tries again.
TEST_F(CarsPages, ACalculationFailingAsTheTableOpensLeavesItClosedAndTheGridWhole) {
    depreciationPage(*form);
    // Row 1, column 5 is E1, the formula's cell. CalcFieldsOn stays set, so opening the table
    // still asks for a calculation and gets a text it cannot convert.
    unit().SetExcelCell(1, 5, u"not a number"_s); // the formula was removed
    // A model reset has a begin and an end signal. If the exception escaped between the two,
    // attached views would stay in the middle of a reset, so the test counts both and compares
    // them.
    QSignalSpy aboutToReset(form->CarsDS, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(form->CarsDS, &QAbstractItemModel::modelReset);
    try {
        form->btnShowCarsClick();
        // FAIL() returns from the test, so the checks after the catch run only when the handler
        // did throw.
        FAIL() << "the conversion error should leave the handler";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "\u201Cnot a number\u201D is not a valid floating point value");
    }
    EXPECT_FALSE(form->CarsTB->isOpen());
    EXPECT_EQ(aboutToReset.count(), reset.count());
    EXPECT_EQ(form->grdCars->model()->rowCount(), 0);

    form->btnDDBClick(); // the formula back
    form->btnShowCarsClick();
    EXPECT_TRUE(form->CarsTB->isOpen());
    // The seeded catalog holds seven cars; the number also explains the row arithmetic in the push
    // tests.
    EXPECT_EQ(form->grdCars->model()->rowCount(), 7);
}

TEST_F(CarsPages, PushWritesTheReportFromTheCurrentRecordAndClosesTheTable) {
    form->btnOpenCars2Click();
    ASSERT_TRUE(form->Cars2TB->isOpen());
    EXPECT_EQ(form->wwDBGrid1->visibleFields().size(), 5) << "the Depreciation entry is dropped";
    // Model row 2 is record 3. The push starts there, so five of the seven cars are written, to
    // rows 5 to 9.
    form->wwDBGrid1->setCurrentIndex(form->wwDBGrid1->model()->index(2, 0));
    ASSERT_EQ(form->Cars2TB->recNo(), 3) << "selecting a row makes it the current record";

    form->btnPushDataToExcelClick();
    EXPECT_EQ(unit().XLSheet->Name(), u"We Sell Cars We Do"_s);
    EXPECT_EQ(cell(1, 1), u"We Sell Cars We Do"_s);
    EXPECT_EQ(cell(3, 1), u"Car Name"_s);
    EXPECT_EQ(cell(3, 6), u"Depreciation In This Month"_s);
    EXPECT_EQ(cell(5, 1), u"Volvo V70"_s) << "rows above the current record are not written";
    EXPECT_EQ(cell(5, 2), u"27995"_s);
    EXPECT_EQ(cell(9, 1), u"Audi A4 Avant"_s);
    EXPECT_EQ(cell(10, 1), QString());
    // XLRow ends one past the last row written: 5 + 5 records = 10.
    EXPECT_EQ(unit().XLRow, 10);
    EXPECT_FALSE(form->Cars2TB->isOpen());
    EXPECT_EQ(form->wwDBGrid1->model()->rowCount(), 0) << "the grid empties";
    // Each row's formula works on that row's values.
    const calc::Variant audi = unit().XLSheet->Cells().Item(9, 6).Get(u"value2"_s);
    ASSERT_TRUE(audi.is<double>());
    EXPECT_GT(audi.as<double>(), 0);
    // Rows 5 and 9 hold different cars; equal results would mean that the formula was copied
    // without moving its references to the new row.
    EXPECT_NE(audi, unit().XLSheet->Cells().Item(5, 6).Get(u"value2"_s));
}

TEST_F(CarsPages, ASecondShorterPushLeavesTheLongerReportsTail) {
    form->btnOpenCars2Click();
    form->btnPushDataToExcelClick();
    // All seven cars: rows 5 to 11, with XLRow on 12.
    EXPECT_EQ(unit().XLRow, 12);
    // Three of the seven cars have a life of 60. The four left take rows 5 to 8 and XLRow ends on
    // 9, while rows 9 to 11 are not cleared.
    sql(u"DELETE FROM Cars WHERE Life = 60"_s);
    form->btnPushDataToExcelClick(); // the table closed after the first push: from the first record again
    EXPECT_EQ(unit().XLRow, 9);
    EXPECT_EQ(cell(5, 1), u"Ford Focus"_s);
    EXPECT_EQ(cell(8, 1), u"Renault Clio"_s);
    EXPECT_EQ(cell(9, 1), u"BMW 320d"_s) << "the earlier report's row 9";
    EXPECT_EQ(cell(11, 1), u"Audi A4 Avant"_s);
}

TEST_F(CarsPages, NullFieldsAreWrittenAsEmptyTextsWithTheFormulaAllTheSame) {
    sql(u"DELETE FROM Cars"_s);
    sql(u"INSERT INTO Cars (CarName, Cost, Salvage, Life, Month_ID) VALUES (NULL, NULL, NULL, NULL, NULL)"_s);
    form->btnOpenCars2Click();
    // B5 gets a text beforehand to tell a NULL that is written as an empty text from one that is
    // skipped; a skipped field would leave "stale" in place.
    unit().SetExcelCell(5, 2, u"stale"_s);
    form->btnPushDataToExcelClick();
    for (int col = 1; col <= 5; ++col)
        EXPECT_EQ(cell(5, col), QString()) << "column " << col;
    // DB fails on the empty inputs, so the formula gives -1. The formula is written even when the
    // record has no values at all.
    EXPECT_EQ(cell(5, 6), u"-1"_s);
}

TEST_F(CarsPages, PushFormatAndSaveWithoutAWorkbookRaiseBeforeTouchingAnything) {
    // Each handler is called through a member pointer on the same fresh form, on which no page has
    // been opened. The message is matched as a part of what(), so text around it does not matter.
    const struct {
        const char* name;
        void (TForm1::*handler)();
        const char* message;
    } cases[] = {
        {"push", &TForm1::btnPushDataToExcelClick, "There is no workbook to write the report into"},
        {"format", &TForm1::btnApplyFormattingClick, "There is no report worksheet to format"},
        {"save", &TForm1::btnSaveWorkbookClick, "There is no workbook to save"},
    };
    for (const auto& c : cases) {
        try {
            (form.get()->*c.handler)();
            // ADD_FAILURE records the failure and continues, so one handler that does not raise
            // does not hide the results of the others.
            ADD_FAILURE() << c.name << " did not raise";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
    EXPECT_FALSE(form->Cars2TB->isOpen()) << "the push opened nothing";
    EXPECT_FALSE(form->XLApp().Connected()) << "and started nothing";
    EXPECT_FALSE(QFile::exists(savedPath()));
    form->btnDiscandQuitClick(); // not connected: nothing happens
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(CarsPages, FormattingBeforeAnyPushIsRefusedAtF0AfterTheWidthsAndBold) {
    form->btnOpenCars2Click();
    // The number format covers F1 down to row XLRow. No push has set XLRow yet, so the range would
    // end at F0, which does not exist, and the office refuses it.
    EXPECT_THROW(form->btnApplyFormattingClick(), std::exception) << "\"F1\" to \"F0\"";
    form->btnSaveWorkbookClick();
    const xls::Workbook book = xls::Workbook::open(savedPath());
    const book::Sheet& sheet = book.sheet(0);
    EXPECT_EQ(sheet.name(), u"We Sell Cars We Do"_s);
    // Columns count from 0 here: 0 is A and 5 is F. Widths may differ by half a character because
    // the file format stores them in its own units.
    EXPECT_NEAR(sheet.columnWidth(0), 20, 0.5);
    EXPECT_NEAR(sheet.columnWidth(5), 24, 0.5);
    // Row index 2 is row 3, the headings. They hold no text before a push, yet the bold is already
    // on the cells.
    EXPECT_TRUE(book.isBold(sheet.xfAt(2, 0)));
    EXPECT_NE(book.formatString(sheet.xfAt(0, 5)), u"0.00"_s) << "the last step did not happen";
}

// Where the report goes: WB_CARS_REPORT over the shared settings key over "C:\Cars.xls"; the extension
// picks the format.
struct ReportCase {
    const char* name;
    const char* environment;  // WB_CARS_REPORT, or nullptr
    const char* settingsKey;  // brannock/reportFile, or nullptr
    // Written with forward slashes and in the exact case of the "C:\" path, since it is looked up
    // on the real file system.
    const char* savedFile;    // under drive C:
    book::Format format;
};

// GoogleTest finds this by argument-dependent lookup and uses it when it prints a parameter;
// without it the struct would appear as raw bytes.
void PrintTo(const ReportCase& c, std::ostream* out) {
    *out << c.name;
}

class CarsReportSaved : public CarsPages, public testing::WithParamInterface<ReportCase> {
protected:
    void SetUp() override {
        // Must run first: the base SetUp removes WB_CARS_REPORT and would wipe out the value set
        // below.
        CarsPages::SetUp();
        if (GetParam().environment)
            qputenv("WB_CARS_REPORT", GetParam().environment);
        if (GetParam().settingsKey)
            QSettings(u"Workbooks"_s, u"Workbooks"_s).setValue(u"brannock/reportFile"_s,
                                                               QString::fromUtf8(GetParam().settingsKey));
    }
    void TearDown() override {
        CarsPages::TearDown();
        qunsetenv("WB_CARS_REPORT");
        // The settings key outlives the process, unlike the environment, so it is removed even for
        // cases that did not set it; otherwise a later test would save to that path.
        QSettings(u"Workbooks"_s, u"Workbooks"_s).remove(u"brannock/reportFile"_s);
    }
    QString reportPath() const { return drive.file(QString::fromUtf8(GetParam().savedFile)); }
};

// python3-xlrd reads an Excel 97-2003 report, python3-openpyxl an Open XML one (formulas as written, then
// their cached results); both print the same lines but for the depreciation formula's text.
QString thirdPartyReading(book::Format format) {
    // xlrd counts from 0, so cell_value(4, 5) is F5. It gives formula cells by their result only
    // and bold as a font weight of 700.
    if (format == book::Format::Xls)
        return u"import sys, xlrd\n"
               u"b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
               u"s = b.sheet_by_index(0)\n"
               u"print(s.name)\n"
               u"print(s.cell_value(0, 0))\n"
               u"print('|'.join(s.row_values(2)))\n"
               u"print(s.cell_value(4, 0), s.cell_value(4, 1), round(s.cell_value(4, 5), 4))\n"
               u"print(b.format_map[b.xf_list[s.cell_xf_index(4, 5)].format_key].format_str)\n"
               u"print(b.font_list[b.xf_list[s.cell_xf_index(2, 0)].font_index].weight)\n"_s;
    // The book is loaded twice because openpyxl gives either formulas or cached results. float()
    // and the 700 or 400 bring its integers and its bold flag to the form xlrd prints. F5 and F11
    // are the first and the last data row.
    return u"import sys, openpyxl\n"
           u"s = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
           u"v = openpyxl.load_workbook(sys.argv[1], data_only=True).worksheets[0]\n"
           u"print(s.title)\n"
           u"print(s['A1'].value)\n"
           u"print('|'.join(c.value for c in s[3][:6]))\n"
           u"print(s['A5'].value, float(s['B5'].value), round(v['F5'].value, 4))\n"
           u"print(s['F5'].number_format)\n"
           u"print(700 if s['A3'].font.b else 400)\n"
           u"print(s['F5'].value)\n"
           u"print(s['F11'].value)\n"_s;
}

// The whole page in order; the file read back by our reader, which tells the format from the content, and
// by python3-xlrd or python3-openpyxl. An existing file is replaced without a question and keeps its
// permissions.
TEST_P(CarsReportSaved, ReadsBackWithValuesFormulasWidthsBoldAndFormats) {
    const ReportCase& c = GetParam();
    // The path may lie in a folder that does not exist yet, such as Reports, and the older file
    // has to be created there before the save.
    EXPECT_TRUE(QDir().mkpath(QFileInfo(reportPath()).path()));
    QFile old(reportPath());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older report");
    old.close();
    // 0640 is unlike the mode a new file usually gets, so a save that replaced the file without
    // carrying over its permissions would show up below.
    ASSERT_EQ(::chmod(QFile::encodeName(reportPath()).constData(), 0640), 0);

    // The order matters: opening makes the workbook, the push fills it and sets XLRow, the
    // formatting uses XLRow as its last row, and the save needs the workbook before the quit
    // discards it.
    form->btnOpenCars2Click();
    form->btnPushDataToExcelClick();
    form->btnApplyFormattingClick();
    form->btnSaveWorkbookClick();
    form->btnDiscandQuitClick();
    EXPECT_FALSE(unit().XLLoaded);
    EXPECT_FALSE(form->XLApp().Connected());
    EXPECT_TRUE(dialogs.messages().isEmpty()) << "no question about replacing the file";

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(reportPath()).constData(), &info), 0);
    // The mask drops the file type bits that st_mode also holds and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    QFile saved(reportPath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The first bytes show the real container whatever the extension says: an OLE compound file
    // for Excel 97-2003, a ZIP archive for Open XML. The explicit length of 4 keeps QByteArray to
    // exactly these bytes.
    EXPECT_EQ(saved.read(4), c.format == book::Format::Xls ? QByteArray("\xD0\xCF\x11\xE0", 4)
                                                           : QByteArray("PK\x03\x04", 4));
    if (c.format != book::Format::Xls) {
        EXPECT_FALSE(QFile::exists(savedPath())) << "an Excel 97-2003 report was written as well";
    }

    const std::unique_ptr<book::Workbook> book = formats::open(reportPath());
    EXPECT_EQ(book->format(), c.format);
    ASSERT_EQ(book->sheetCount(), 1);
    const book::Sheet& sheet = book->sheet(0);
    EXPECT_EQ(sheet.name(), u"We Sell Cars We Do"_s);
    EXPECT_EQ(sheet.cell(0, 0).text(), u"We Sell Cars We Do"_s);
    const QStringList headings = brannock::reportHeadings();
    for (int col = 0; col < 6; ++col) {
        EXPECT_EQ(sheet.cell(2, col).text(), headings[col]);
        EXPECT_TRUE(book->isBold(sheet.xfAt(2, col))) << "heading " << col;
    }
    // A5, the first data row, shows that the bold stops at the headings.
    EXPECT_FALSE(book->isBold(sheet.xfAt(4, 0)));
    EXPECT_EQ(sheet.cell(4, 0).text(), u"Ford Focus"_s);
    EXPECT_EQ(sheet.cell(4, 1).number(), 20000);
    EXPECT_EQ(sheet.cell(7, 1).number(), 16250.5) << "Toyota Corolla's fractional cost is a number";
    EXPECT_EQ(sheet.cell(4, 3).number(), 36);
    EXPECT_TRUE(sheet.cell(4, 5).isFormula());
    EXPECT_NEAR(sheet.cell(4, 5).number(), kDefaultDepreciation, 1e-4);
    // Row index 10 is row 11, the seventh and last car.
    EXPECT_TRUE(sheet.cell(10, 5).isFormula());
    EXPECT_GT(sheet.cell(10, 5).number(), 0) << "Audi A4 Avant's own depreciation";
    EXPECT_EQ(sheet.cell(10, 0).text(), u"Audi A4 Avant"_s);
    EXPECT_TRUE(sheet.cell(11, 0).isEmpty());
    // XLRow is 12 after seven cars, one past the last data row, and the format includes that row:
    // F1 to F12.
    for (int row = 0; row <= 11; ++row)
        EXPECT_EQ(book->formatString(sheet.xfAt(row, 5)), u"0.00"_s) << "F" << row + 1;
    EXPECT_NE(book->formatString(sheet.xfAt(12, 5)), u"0.00"_s) << "F13 is past XLRow";
    // Our Open XML reader does not read column widths yet: they are checked where it gives them.
    if (c.format == book::Format::Xls || !sheet.columnInfos().empty()) {
        const double widths[] = {20, 12, 12, 12, 12, 24};
        for (int col = 0; col < 6; ++col)
            EXPECT_NEAR(sheet.columnWidth(col), widths[col], 0.5) << "column " << col;
    }

    // The script is passed with -c, so the report path arrives as sys.argv[1].
    const testsupport::ToolRun run = testsupport::runTool(QStringLiteral(WB_SYSTEM_PYTHON),
                                                          {u"-c"_s, thirdPartyReading(c.format), reportPath()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QString expected =
        u"We Sell Cars We Do\nWe Sell Cars We Do\n"
        u"Car Name|Original Cost|Salvage Cost|Car Life In Months|Month Number|Depreciation In This Month\n"
        u"Ford Focus 20000.0 1036.759\n0.00\n700\n"_s;
    // Only the openpyxl script prints formulas. Their references follow the row, B5 to E5 and then
    // B11 to E11, and IF(ISERROR(...)) is what yields the -1 of the other tests.
    if (c.format == book::Format::Xlsx)
        expected += u"=IF(ISERROR(DB(B5,C5,D5,E5)),-1,DB(B5,C5,D5,E5))\n"
                    u"=IF(ISERROR(DB(B11,C11,D11,E11)),-1,DB(B11,C11,D11,E11))\n"_s;
    EXPECT_EQ(run.out, expected);
}

// The second case sets both sources to different paths, so only the right precedence finds the
// file. The third checks that the extension is compared without regard to case. The names become
// part of the test names and must stay alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Reports, CarsReportSaved,
    testing::Values(
        ReportCase{"ByDefaultExcel97", nullptr, nullptr, "Cars.xls", book::Format::Xls},
        ReportCase{"OpenXmlFromTheEnvironmentOverTheSettings", "C:\\Reports\\Cars.xlsx", "C:\\Other.xls",
                   "Reports/Cars.xlsx", book::Format::Xlsx},
        ReportCase{"OpenXmlFromTheSettingsInCapitals", nullptr, "C:\\CARS.XLSX", "CARS.XLSX",
                   book::Format::Xlsx}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(CarsPages, AnEmptyTableGivesTitleAndHeadingsWithF1ToF5Formatted) {
    sql(u"DELETE FROM Cars"_s);
    form->btnOpenCars2Click();
    form->btnPushDataToExcelClick();
    // Row 5 is the first data row; with no record to write, XLRow stays there.
    EXPECT_EQ(unit().XLRow, 5);
    form->btnSaveWorkbookClick();
    const xls::Workbook book = xls::Workbook::open(savedPath());
    const book::Sheet& sheet = book.sheet(0);
    EXPECT_EQ(sheet.cell(0, 0).text(), u"We Sell Cars We Do"_s);
    EXPECT_EQ(sheet.cell(2, 5).text(), u"Depreciation In This Month"_s);
    EXPECT_EQ(sheet.rowCount(), 3) << "no data row";
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(book.formatString(sheet.xfAt(row, 5)), u"0.00"_s) << "F" << row + 1;
    EXPECT_NE(book.formatString(sheet.xfAt(5, 5)), u"0.00"_s);
}

// Field texts on both databases: plain decimals and integers, taken by the sheet as numbers.
class CarsFieldTexts : public testing::TestWithParam<bool> {};

// Works without the form: the test builds the table and the connection itself and calls
// pushCarsReport directly, so only the database differs between the two runs.
TEST_P(CarsFieldTexts, PlainDecimalsAndIntegersReachTheSheetAsNumbers) {
    testsupport::PgTestDatabase pg;
    const bool postgres = GetParam();
    // The SQLite run needs no server and is never skipped.
    if (postgres && !pg.configured())
        GTEST_SKIP() << "QUILLET_TEST_PG_HOST is not set";
    testsupport::ScratchDir dir;
    database::DatabaseConnection connection(
        postgres ? pg.target() : database::ConnectionTarget{{}, u"Quillet"_s, dir.file(u"q.sqlite"_s)});
    connection.open();
    auto cars = commondata::makeCarsTable(connection);

    calc::XLApp& app = calc::testing::sharedApp();
    automation::ExcelConnection excel(app, automation::Variation::Brannock, [](const QString&) {});
    // No page has opened a workbook here, so the test supplies the one the report is written into.
    excel.XLBook = app.Workbooks().Add(calc::Variant(int32_t{-4167}), 0);
    excel.XLVersion = 11;
    ASSERT_FALSE(cars->isOpen());
    cars->open();
    EXPECT_EQ(cars->fieldByName(u"Cost"_s).asString(), u"20000"_s);
    cars->setRecNo(4);
    EXPECT_EQ(cars->fieldByName(u"Cost"_s).asString(), u"16250.5"_s);
    EXPECT_EQ(cars->fieldByName(u"Life"_s).asString(), u"36"_s);
    // The push starts at the current record. Left on record 4, Toyota Corolla would land in row 5
    // and not in row 8.
    cars->first();
    brannock::pushCarsReport(excel, *cars);

    EXPECT_EQ(excel.ReadExcelCell(8, 1), u"Toyota Corolla"_s);
    // The expected value is a double, while the field gives the text "16250.5": the sheet has to
    // take the text as a number. Record n is in row n + 4, so rows 8, 10 and 11 are records 4, 6
    // and 7.
    EXPECT_EQ(excel.XLSheet->Cells().Item(8, 2).Get(u"value2"_s), calc::Variant(16250.5));
    EXPECT_EQ(excel.XLSheet->Cells().Item(10, 2).Get(u"value2"_s), calc::Variant(11995.99));
    EXPECT_EQ(excel.XLSheet->Cells().Item(11, 3).Get(u"value2"_s), calc::Variant(5125.25));
    EXPECT_EQ(excel.XLSheet->Cells().Item(5, 4).Get(u"value2"_s), calc::Variant(36.0));
}

// The parameter is whether PostgreSQL is used, and the generator turns it into a readable test
// name.
INSTANTIATE_TEST_SUITE_P(Backends, CarsFieldTexts, testing::Values(false, true),
                         [](const auto& test) { return test.param ? "PostgreSQL" : "SQLite"; });
