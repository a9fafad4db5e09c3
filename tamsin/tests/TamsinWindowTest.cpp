// Tamsin's window under the offscreen platform with the real application.
#include "calc/tests/SharedOffice.h"
#include "tamsin/Ole_1.h"
#include "testsupport/ScriptedDialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUuid>
#include <gtest/gtest.h>

using tamsin::TForm1;

namespace {

// Each call makes up a fresh pipe name from the first 12 hex digits of a new UUID, so that two
// forms, or two test runs side by side, do not attach to one another's instance. The workbook
// counts checked in the tests below rely on this: they start from an instance nobody else has
// added to.
calc::SessionOptions privateSharedInstance() {
    calc::SessionOptions o = calc::testing::testOptions();
    o.sharedPipeName =
        QStringLiteral("wb_tamsin_test_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    return o;
}

// Ends the test's shared instance, which no other program knows.
void quit(TForm1& form) {
    // Quit is meant for the instance the form works with, so it is asked before the link is
    // dropped. Tests call this helper last, after their final look at workbooks or cells.
    form.XLApp().Quit();
    form.XLApp().Disconnect();
}

} // namespace

TEST(TamsinWindow, ControlsStandWhereTheyBelong) {
    TForm1 form(privateSharedInstance());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Connecting to Excel with Automation"));
    EXPECT_EQ(form.geometry(), QRect(454, 204, 870, 640));
    struct Expect {
        QWidget* widget;
        QRect place;
        QString text;
    };
    // The order of the rows matters: besides place and text it states the tab order, since the
    // loop compares each control with the one before it. Seven rows give six such checks.
    const Expect controls[] = {
        {form.Button1, {40, 72, 145, 41}, QStringLiteral("Connect to Excel")},
        {form.Button2, {40, 136, 145, 41}, QStringLiteral("Add to cell A1")},
        {form.Edit1, {212, 144, 213, 21}, QStringLiteral("Developers Meeting 13th March 2007")},
        {form.Button3, {40, 200, 145, 41}, QStringLiteral("Excel Does Sums")},
        {form.Edit2, {212, 212, 80, 21}, QStringLiteral("Edit2")},
        {form.Edit3, {320, 212, 80, 21}, QStringLiteral("Edit3")},
        {form.Button4, {516, 208, 75, 25}, QStringLiteral("Button4")},
    };
    QWidget* previous = nullptr;
    for (const Expect& c : controls) {
        EXPECT_EQ(c.widget->geometry(), c.place) << c.text.toStdString();
        // A row may hold a button or a line edit and nothing else; for another kind of widget both
        // casts give null and the call to text() would go through a null pointer. The two labels
        // are therefore checked separately after the loop.
        const QString text = qobject_cast<QPushButton*>(c.widget)
                                 ? qobject_cast<QPushButton*>(c.widget)->text()
                                 : qobject_cast<QLineEdit*>(c.widget)->text();
        EXPECT_EQ(text, c.text);
        if (previous) {
            EXPECT_EQ(previous->nextInFocusChain(), c.widget) << "tab order at " << c.text.toStdString();
        }
        previous = c.widget;
    }
    EXPECT_EQ(form.Label1->text(), QStringLiteral("+"));
    EXPECT_EQ(form.Label1->pos(), QPoint(300, 216));
    EXPECT_EQ(form.lblSum->text(), QStringLiteral("= "));
    EXPECT_EQ(form.lblSum->pos(), QPoint(408, 216));
    EXPECT_FALSE(form.XLApp().Connected()) << "building the window must not start the application";
}

TEST(TamsinWindow, SumsDefaultTextsGiveZeroNumbersTheirSum) {
    // Declared before the form, so it is installed while the form is built and is removed after
    // the form is gone.
    testsupport::ScriptedDialogs dialogs;
    TForm1 form(privateSharedInstance());
    // The fields still hold "Edit2" and "Edit3", which are no numbers, and the expected sum is 0
    // without a message.
    form.Button3Click(form.Button3);
    EXPECT_EQ(form.lblSum->text(), QStringLiteral("0"));
    form.Edit2->setText(QStringLiteral("20"));
    form.Edit3->setText(QStringLiteral("30"));
    form.Button3Click(form.Button3);
    EXPECT_EQ(form.lblSum->text(), QStringLiteral("50"));
    EXPECT_EQ(form.Unit().XLRow, 1);
    EXPECT_EQ(form.XLApp().Workbooks().Count(), 2); // one added per LoadExcel
    EXPECT_EQ(form.Unit().XLSheet->Name(), QStringLiteral("Test Sheet"));
    EXPECT_TRUE(form.XLApp().Connected());
    EXPECT_TRUE(dialogs.messages().isEmpty());
    quit(form);
}

TEST(TamsinWindow, AddToA1WritesTheFirstWorkbookAndLetsGo) {
    testsupport::ScriptedDialogs dialogs;
    TForm1 form(privateSharedInstance());
    form.Edit1->setText(QStringLiteral("=2*21"));
    form.Button2Click(form.Button2);
    EXPECT_FALSE(form.XLApp().Connected());
    ASSERT_TRUE(form.Unit().XLSheet.has_value());
    // The kept worksheet still reaches the cell; a text beginning with "=" became a formula.
    EXPECT_EQ(form.Unit().XLSheet->Cells().Item(1, 1).Get(QStringLiteral("value2")), calc::Variant(42.0));
    // A copy, not a reference: the second click may assign XLBook anew, and the comparison below
    // needs the workbook of the first click.
    const calc::Workbook first = *form.Unit().XLBook;
    form.Edit1->setText(QStringLiteral("again"));
    form.Button2Click(form.Button2); // attaches again, adds an empty workbook, writes the first one
    EXPECT_TRUE(form.Unit().XLBook->isSameAs(first));
    // One workbook is added per click, so two clicks make 2, although both texts went into the
    // first.
    EXPECT_EQ(form.XLApp().Workbooks().Count(), 2);
    EXPECT_EQ(form.Unit().XLSheet->Cells().Item(1, 1).Get(QStringLiteral("value2")),
              calc::Variant(QStringLiteral("again")));
    EXPECT_TRUE(dialogs.messages().isEmpty());
    quit(form);
}

TEST(TamsinWindow, ConnectConfirmsAndButton4IsSilent) {
    testsupport::ScriptedDialogs dialogs;
    TForm1 form(privateSharedInstance());
    // Button4 goes first so that an empty message list shows it reports nothing; the list compared
    // after Button1 then holds that button's single confirmation.
    form.Button4Click(form.Button4); // before anything: connects, shows, lets go; nothing reported
    EXPECT_FALSE(form.XLApp().Connected());
    EXPECT_TRUE(dialogs.messages().isEmpty());
    form.Button1Click(form.Button1);
    EXPECT_TRUE(form.XLApp().Connected());
    EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("Excel installed and working")});
    // Neither button adds a workbook, in contrast to the two tests above, where the count rises
    // with each click.
    EXPECT_EQ(form.XLApp().Workbooks().Count(), 0);
    quit(form);
}

TEST(TamsinWindow, LoadExcelFailingShowsItsMessageAndStops) {
    testsupport::ScriptedDialogs dialogs;
    calc::SessionOptions options = privateSharedInstance();
    // One millisecond is too short for the application to start, which brings about the failure
    // this test is after.
    options.startTimeout = std::chrono::milliseconds(1);
    TForm1 form(options);
    form.Button3Click(form.Button3);
    EXPECT_EQ(
        dialogs.messages(),
        QStringList{QStringLiteral("Cannot load Excel, please contact your IT department for assisstance.")});
    // The label still has its initial text, so the click stopped before a sum was shown.
    EXPECT_EQ(form.lblSum->text(), QStringLiteral("= "));
}
