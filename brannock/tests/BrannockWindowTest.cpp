// Brannock's window under the offscreen platform with the real application, headless.
#include "brannock/Ole_1.h"
#include "calc/Document.h"
#include "calc/UnoText.h"
#include "calc/tests/SharedOffice.h"
#include "database/DatabaseConnection.h"
#include "dataset/SqlTable.h"
#include "testsupport/ScriptedDialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <csignal>
#include <gtest/gtest.h>

using brannock::TForm1;
using css::uno::Reference;
using css::uno::UNO_QUERY_THROW;

namespace {

const QString kUpAndRunning = QStringLiteral("Excel up and running");
const QString kDisconnected = QStringLiteral("Excel disconnected and no longer running");

// The text that the application shows in a cell of the kept workbook's first sheet (its number format
// applied).
QString shownText(TForm1& form, int column, int row) {
    const auto sheets = form.Unit().XLBook->document()->model()->getSheets();
    const Reference<css::container::XIndexAccess> indexed(sheets, UNO_QUERY_THROW);
    const Reference<css::sheet::XSpreadsheet> sheet(indexed->getByIndex(0), UNO_QUERY_THROW);
    const Reference<css::text::XTextRange> cell(sheet->getCellByPosition(column, row), UNO_QUERY_THROW);
    return calc::toQString(cell->getString());
}

QString cell(TForm1& form, int row, int column) {
    return form.Unit().ReadExcelCell(row, column);
}

// Types at the end of an edit box, key by key, as a user does.
void typeInto(QLineEdit* edit, const QString& keys) {
    edit->end(false);
    QTest::keyClicks(edit, keys);
}

void endApplication(TForm1& form) {
    if (form.XLApp().Connected())
        form.XLApp().Quit();
    form.XLApp().Disconnect();
}

} // namespace

TEST(BrannockWindow, OpensOnTheFirstOfSevenPagesWithNothingStarted) {
    testsupport::ScriptedDialogs dialogs;
    TForm1 form(calc::testing::testOptions());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Connecting to Excel with Automation"));
    const QStringList captions = {QStringLiteral("Connect To Excel"),
                                  QStringLiteral("Push data into Excel"),
                                  QStringLiteral("Excel Can Calculate"),
                                  QStringLiteral("Formulae"),
                                  QStringLiteral("Excel Does Calc Fields"),
                                  QStringLiteral("Saving Workbook Data"),
                                  QStringLiteral("Container")};
    const QStringList names = {QStringLiteral("tsBasic"),    QStringLiteral("tsDataPush"),
                               QStringLiteral("tsCalc"),     QStringLiteral("tsFormula"),
                               QStringLiteral("TabSheet1"),  QStringLiteral("tsSaveWorkbook"),
                               QStringLiteral("tsContainer")};
    ASSERT_EQ(form.pg1->count(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(form.pg1->tabText(i), captions[i]);
        EXPECT_EQ(form.pg1->widget(i)->objectName(), names[i]);
    }
    EXPECT_EQ(form.pg1->currentIndex(), 0);
    EXPECT_FALSE(form.Unit().CalcFieldsOn);
    EXPECT_FALSE(form.XLApp().Connected()) << "building the window must not start the application";
    EXPECT_EQ(form.XLApp().ConnectKind, calc::ConnectKind::ckNewInstance);

    struct Place {
        QWidget* widget;
        QRect at;
    };
    const Place places[] = {
        {form.btnConnect, {16, 20, 145, 41}},     {form.Button1, {16, 124, 145, 41}},
        {form.Button4, {16, 20, 145, 41}},        {form.edtAddToA1, {180, 32, 213, 21}},
        {form.Button3, {16, 72, 145, 41}},        {form.Button6, {16, 128, 145, 41}},
        {form.btnSums, {16, 20, 145, 41}},        {form.Button8, {16, 72, 145, 41}},
        {form.edtNum1, {176, 32, 80, 21}},        {form.edtNum2, {284, 32, 80, 21}},
        {form.btnDDB, {16, 24, 145, 41}},         {form.Button2, {16, 72, 145, 41}},
        {form.btnFormatting, {16, 120, 145, 41}}, {form.Button7, {16, 216, 145, 41}},
        {form.edtCarPrice, {360, 40, 80, 24}},    {form.edtMonthNumber, {360, 136, 80, 24}},
    };
    for (const Place& p : places)
        EXPECT_EQ(p.widget->geometry(), p.at) << p.widget->objectName().toStdString();
    // Captions are shown whole, and the four on "Formulae" end left of their boxes.
    for (QLabel* label :
         {form.Label2, form.lblSum, form.Label1, form.Label8, form.Label9, form.Label10, form.lblCarDep}) {
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->objectName().toStdString();
    }
    for (QLabel* label : {form.Label1, form.Label8, form.Label9, form.Label10})
        EXPECT_LT(label->geometry().right(), form.edtCarPrice->x()) << label->objectName().toStdString();
    EXPECT_GE(form.cbLocalFormat->width(), form.cbLocalFormat->sizeHint().width());
    EXPECT_FALSE(form.cbLocalFormat->isChecked());
    EXPECT_TRUE(form.lblCarDep->font().bold());
    EXPECT_EQ(form.edtAddToA1->text(), QStringLiteral("Developers Meeting 13th March 2007"));

    // Before any connection: showing does nothing, unloading only says so, the check box and typing in
    // the "Formulae" boxes change nothing and start nothing.
    form.Button3Click();
    form.btnUnloadExcelClick();
    form.cbLocalFormat->click();
    typeInto(form.edtCarPrice, QStringLiteral("1"));
    EXPECT_EQ(form.lblCarDep->text(), QStringLiteral("Car Depreciation"));
    EXPECT_FALSE(form.XLApp().Connected());
    EXPECT_EQ(dialogs.messages(), QStringList{kDisconnected});
    EXPECT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(u'\n').toStdString();
    // Formatting without a worksheet is one clear error.
    try {
        form.btnFormattingClick();
        ADD_FAILURE() << "formatting without a worksheet did not raise";
    } catch (const std::exception& e) {
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QStringLiteral("Excel Does Depreciation")), -1)
            << e.what();
    }
}

TEST(BrannockWindow, ConnectTwiceStartsOneApplicationAndPushWritesA1) {
    testsupport::ScriptedDialogs dialogs;
    TForm1 form(calc::testing::testOptions());
    form.btnConnectClick();
    const auto pid = form.XLApp().StartedProcessId();
    ASSERT_TRUE(pid.has_value());
    form.btnConnectClick();
    EXPECT_EQ(form.XLApp().StartedProcessId(), pid);
    EXPECT_EQ(dialogs.messages(), (QStringList{kUpAndRunning, kUpAndRunning}));
    EXPECT_TRUE(form.Unit().XLLoaded);
    EXPECT_FALSE(form.Unit().XLBook.has_value());
    form.Button3Click(); // connected: shown with locale id 0 (headless: nothing to see)
    EXPECT_EQ(form.Unit().XLLcid, 0);

    // "Add to cell A1" three times: three workbooks, the text always in A1 of the first one's first sheet.
    for (int i = 0; i < 3; ++i)
        form.Button4Click();
    EXPECT_EQ(form.XLApp().Workbooks().Count(), 3);
    EXPECT_TRUE(form.Unit().XLBook->isSameAs(form.XLApp().Workbooks().Item(calc::Variant(int32_t{1}))));
    EXPECT_EQ(form.Unit().XLSheet->Name(), QStringLiteral("Test Sheet"));
    EXPECT_EQ(cell(form, 1, 1), QStringLiteral("Developers Meeting 13th March 2007"));
    form.edtAddToA1->clear();
    form.Button4Click();
    EXPECT_EQ(cell(form, 1, 1), QString());
    EXPECT_EQ(dialogs.messages().size(), 2);
    endApplication(form);
}

TEST(BrannockWindow, SumsFollowEveryKeystrokeUntilTheirOwnUnload) {
    testsupport::ScriptedDialogs dialogs;
    TForm1 form(calc::testing::testOptions());
    form.btnConnectClick(); // connected without a workbook: the sums still find one
    form.btnSumsClick();
    EXPECT_EQ(form.lblSum->text(), QStringLiteral("50"));
    EXPECT_GE(form.lblSum->width(), form.lblSum->sizeHint().width());
    EXPECT_EQ(form.Unit().XLSheet->Name(), QStringLiteral("Test Sheet"));
    typeInto(form.edtNum1, QStringLiteral("0"));
    EXPECT_EQ(form.lblSum->text(), QStringLiteral("230"));
    // A text that is not a number stays text; SUM leaves it out.
    form.edtNum2->setText(QStringLiteral("thirty"));
    EXPECT_EQ(form.lblSum->text(), QStringLiteral("200"));
    EXPECT_EQ(cell(form, 1, 2), QStringLiteral("thirty"));

    // The other unload buttons leave the boxes hooked; the kept worksheet still serves.
    form.btnUnloadExcelClick();
    EXPECT_FALSE(form.Unit().XLLoaded);
    form.edtNum2->setText(QStringLiteral("1"));
    EXPECT_EQ(form.lblSum->text(), QStringLiteral("201"));
    form.Button8Click();
    form.edtNum2->setText(QStringLiteral("2"));
    EXPECT_EQ(form.lblSum->text(), QStringLiteral("201")) << "still hooked after its own unload";
    EXPECT_EQ(dialogs.messages(), (QStringList{kUpAndRunning, kDisconnected, kDisconnected}));
    EXPECT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(u'\n').toStdString();
}

TEST(BrannockWindow, DepreciationSharesTheWorksheetWithTheSums) {
    testsupport::ScriptedDialogs dialogs;
    TForm1 form(calc::testing::testOptions());
    QPushButton showCars; // stands for the button of the calculated-fields page
    showCars.setEnabled(false);
    form.btnShowCars = &showCars;

    form.btnSumsClick();
    EXPECT_EQ(form.lblSum->text(), QStringLiteral("50"));
    form.btnDDBClick();
    EXPECT_TRUE(form.Unit().CalcFieldsOn);
    EXPECT_TRUE(showCars.isEnabled());
    EXPECT_EQ(form.Unit().XLSheet->Name(), QStringLiteral("Car Depreciation"));
    EXPECT_EQ(cell(form, 1, 3), QStringLiteral("36")) << "C1 holds the life, no longer the sum";
    const QString asGiven = form.lblCarDep->text();
    EXPECT_TRUE(asGiven.startsWith(QStringLiteral("Car Depreciation = 1036.7"))) << asGiven.toStdString();
    EXPECT_GE(form.lblCarDep->width(), form.lblCarDep->sizeHint().width());

    // Ticked: formatted here with exactly two decimals; cleared: as the application gives it.
    form.cbLocalFormat->click();
    EXPECT_EQ(form.lblCarDep->text(), QStringLiteral("Car Depreciation = 1036.76"));
    form.cbLocalFormat->click();
    EXPECT_EQ(form.lblCarDep->text(), asGiven);

    // Every keystroke recomputes; DB failing gives -1, formatted -1.00.
    typeInto(form.edtMonthNumber, QStringLiteral("0"));
    EXPECT_EQ(form.lblCarDep->text(), QStringLiteral("Car Depreciation = -1"));
    form.cbLocalFormat->click();
    EXPECT_EQ(form.lblCarDep->text(), QStringLiteral("Car Depreciation = -1.00"));
    form.edtMonthNumber->setText(QStringLiteral("1"));
    EXPECT_EQ(form.lblCarDep->text(), QStringLiteral("Car Depreciation = 1380.00"));

    // The sum boxes, still hooked, write over A1 and B1 (the car's prices) and show C1.
    typeInto(form.edtNum1, QStringLiteral("0"));
    EXPECT_EQ(cell(form, 1, 1), QStringLiteral("200"));
    EXPECT_EQ(cell(form, 1, 2), QStringLiteral("30"));
    EXPECT_EQ(form.lblSum->text(), QStringLiteral("36"));

    // "Apply Cell Formatting" gives E1 two decimals in the application; the figure here does not change.
    const QString before = form.lblCarDep->text();
    form.btnFormattingClick();
    EXPECT_EQ(form.lblCarDep->text(), before);
    EXPECT_TRUE(shownText(form, 4, 0).contains(QRegularExpression(QStringLiteral("^-?\\d+\\.\\d\\d$"))))
        << shownText(form, 4, 0).toStdString();

    // Pressed again: the same sheet renamed again, the same five cells.
    form.btnDDBClick();
    EXPECT_EQ(form.Unit().XLSheet->Name(), QStringLiteral("Car Depreciation"));
    EXPECT_EQ(cell(form, 1, 1), QStringLiteral("20000"));
    EXPECT_TRUE(form.Unit().CalcFieldsOn);

    // A figure that is not a number, with the box ticked: the conversion error, the label kept.
    const QString kept = form.lblCarDep->text();
    form.Unit().SetExcelCell(1, 5, QStringLiteral("n/a"));
    try {
        form.edtCarPriceChange();
        ADD_FAILURE() << "a text figure converted";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "\u201Cn/a\u201D is not a valid floating point value");
    }
    EXPECT_EQ(form.lblCarDep->text(), kept);
    // Typed, the same error reaches the error box and the program goes on.
    typeInto(form.edtLife, QStringLiteral("0"));
    EXPECT_EQ(dialogs.errors(), QStringList{QStringLiteral("\u201Cn/a\u201D is not a valid floating point value")});
    form.btnShowCars = nullptr;
    endApplication(form);
}

TEST(BrannockWindow, ConnectAfterTheApplicationDiedStartsANewOneAndSaysSoTruthfully) {
    testsupport::ScriptedDialogs dialogs;
    TForm1 form(calc::testing::testOptions());
    form.Button4Click();
    const pid_t first = *form.XLApp().StartedProcessId();
    ::kill(-first, SIGKILL);
    form.btnConnectClick();
    ASSERT_TRUE(form.XLApp().StartedProcessId().has_value());
    EXPECT_NE(*form.XLApp().StartedProcessId(), first);
    EXPECT_EQ(dialogs.messages(), QStringList{kUpAndRunning});
    // The pages work again without restarting the program.
    form.Button4Click();
    EXPECT_EQ(cell(form, 1, 1), QStringLiteral("Developers Meeting 13th March 2007"));
    EXPECT_EQ(form.XLApp().Workbooks().Count(), 1);
    endApplication(form);
}

TEST(BrannockWindow, AnUnreachableDatabaseIsReportedAndTheWindowOpensAllTheSame) {
    testsupport::ScriptedDialogs dialogs;
    qputenv("QUILLET_DB_HOST", "/nonexistent/wb-brannock-socket-dir");
    TForm1 form(calc::testing::testOptions());
    qunsetenv("QUILLET_DB_HOST");
    EXPECT_EQ(dialogs.errors().size(), 1) << dialogs.errors().join(u'\n').toStdString();
    EXPECT_FALSE(form.ADOConnection1->isConnected());
    EXPECT_EQ(form.pg1->currentIndex(), 0);
    EXPECT_FALSE(form.CarsTB->isOpen());
}
