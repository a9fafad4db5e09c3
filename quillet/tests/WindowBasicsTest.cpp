// What a new user meets first: paths with a drive letter, the keyboard through the pages, labels shown whole,
// and typing into the grid.
#include "RowsRead.h"
#include "ShownWhole.h"
#include "provider/WorkbookQuery.h"
#include "quillet/ADO_1.h"
#include "testsupport/ScriptedDialogs.h"
#include "testsupport/TestPaths.h"
#include "widgets/DataGrid.h"
#include "widgets/PanelStatusBar.h"
#include "widgets/RecordNavigator.h"
#include "xls/Workbook.h"
#include "xls/writer/WorkbookBuilder.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <gtest/gtest.h>

using quillet::TfrmConnectingToExcelwithADO;
using widgets::NavigatorButton;

namespace {

// Runs the shown window as a user would, by mouse and keyboard, against a small workbook built
// afresh for each test. The workbook lies in a scratch folder that stands in for drive C, so the
// tests can type Windows paths and also check the saved file directly. Tests that need rows read
// the workbook first and then press a table's line, which waits for the shared query before
// anything is checked.
class WindowBasics : public testing::Test {
protected:
    void SetUp() override {
        qputenv("WB_DRIVE_C", driveC.path().toLocal8Bit());
        // The folder must exist before the builder saves into it.
        ASSERT_TRUE(QDir(driveC.path()).mkpath(QStringLiteral("Books")));
        path = driveC.file(QStringLiteral("Books/Week1.xls"));
        xls::WorkbookBuilder builder;
        // The %1 is a trap for text built with QString::arg(): filling in the name first and the
        // count 3 next would turn Week%1$ into Week3$.
        const int sheet = builder.addSheet(QStringLiteral("Week%1"));
        builder.setText(sheet, 0, 0, QStringLiteral("Name"));
        builder.setText(sheet, 0, 1, QStringLiteral("Score%1"));
        builder.setText(sheet, 0, 2, QStringLiteral("Score%1")); // the same heading twice: the second is renamed
        const char* names[] = {"Ann", "Bob", "Cy"};
        // Row 0 holds the headings, so the data goes one row lower: Ann 1 and 2, Bob 2 and 3, Cy 3
        // and 4.
        for (int r = 0; r < 3; ++r) {
            builder.setText(sheet, r + 1, 0, QString::fromLatin1(names[r]));
            builder.setNumber(sheet, r + 1, 1, r + 1);
            builder.setNumber(sheet, r + 1, 2, r + 2);
        }
        builder.save(path);

        window = std::make_unique<TfrmConnectingToExcelwithADO>();
        window->cbLogon->setChecked(false);
        window->cbHDR->setChecked(true); // the first row names the fields
        window->show();
        window->activateWindow();
        // Without an active window QApplication::focusWidget() is null, and tabbing() uses it
        // unchecked.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // The variable belongs to the whole process, so it would otherwise reach later tests and point
    // to a folder that is gone.
    void TearDown() override { qunsetenv("WB_DRIVE_C"); }

    // A mouse press on the memo's line that reads `text`, handled after the memo's own as a user's press is.
    void pressOnLine(QPlainTextEdit* memo, const QString& text) {
        // Finds the line by its exact text, so the order of the tables in the memo does not
        // matter. Only the first match is pressed; without a match the test is marked failed but
        // goes on, so callers check that the query is open.
        for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
            if (block.text() != text)
                continue;
            QTextCursor cursor(block);
            QTest::mouseClick(memo->viewport(), Qt::LeftButton, {},
                              memo->cursorRect(cursor).center() + QPoint(2, 0));
            QCoreApplication::processEvents();
            EXPECT_TRUE(quillettest::waitForRows(*window->ADOQuery1));
            return;
        }
        ADD_FAILURE() << "no line " << text.toStdString();
    }
    // The names of the widgets that Tab visits from `start`, `count` presses on.
    static QStringList tabbing(QWidget* start, int count) {
        start->setFocus(Qt::TabFocusReason);
        // The starting widget is listed too, so 5 presses give 6 names.
        QStringList visited{QApplication::focusWidget()->objectName()};
        for (int i = 0; i < count; ++i) {
            // Each key goes to the widget that has the focus now; sending it to `start` again
            // would not follow the walk.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        return visited;
    }

    // Pages count from 0. A page must be in front before its widgets are used, since a hidden
    // widget cannot take the focus.
    void pg1Page(int index) { window->pg1->setCurrentIndex(index); }

    // Members are destroyed in reverse order, so the window goes first, while the scratch folder
    // and the scripted dialogs still exist. Keep the window last.
    testsupport::ScriptedDialogs dialogs;
    testsupport::ScratchDir driveC;
    QString path;
    std::unique_ptr<TfrmConnectingToExcelwithADO> window;
};

TEST_F(WindowBasics, APathOnDriveCOpensOnPagesOneAndTwo) {
    const QString typed = QStringLiteral("C:\\Books\\Week1.xls");
    window->Edit1->setText(typed);
    QTest::mouseClick(window->btnRead, Qt::LeftButton);
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join(u'\n').toStdString();
    EXPECT_TRUE(window->tblMemo->toPlainText().contains(QStringLiteral("Week%1$")));
    EXPECT_TRUE(quillet::ConnText.contains(QStringLiteral("Data Source=") + typed))
        << "the text goes as typed";

    pg1Page(1);
    // A small drive letter and forward slashes must reach the same file as the form typed on page
    // one.
    window->Edit2->setText(QStringLiteral("c:/Books/Week1.xls"));
    QTest::mouseClick(window->btnRead2, Qt::LeftButton);
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join(u'\n').toStdString();
    EXPECT_TRUE(window->tblMemo2->toPlainText().contains(QStringLiteral("Week%1$")));

    window->Edit2->setText(QStringLiteral("C:\\Books\\Week2.xls"));
    QTest::mouseClick(window->btnRead2, Qt::LeftButton);
    // value(0) gives an empty string when no message came, so the comparison fails cleanly instead
    // of reading past the list. Index 0 is right because the two reads before this one showed no
    // message.
    EXPECT_EQ(dialogs.messages().value(0),
              QStringLiteral("The file selected does not now exist. Please browse for "
                             "an Excel workbook before proceeding"));
}

TEST_F(WindowBasics, TabFollowsTheDesignedOrderPastNavigatorsAndOutOfMemos) {
    // Leaving tblMemo and fldMemo shows that Tab moves on from a memo and is not typed into it.
    EXPECT_EQ(tabbing(window->btnBrowse, 5),
              (QStringList{QStringLiteral("btnBrowse"), QStringLiteral("Edit1"), QStringLiteral("btnRead"),
                           QStringLiteral("tblMemo"), QStringLiteral("fldMemo"), QStringLiteral("DBGrid2")}));
    EXPECT_EQ(tabbing(window->cbLogon, 3),
              (QStringList{QStringLiteral("cbLogon"), QStringLiteral("cbHDR"), QStringLiteral("edtSQLString"),
                           QStringLiteral("btnExecute")}));
    pg1Page(1);
    EXPECT_EQ(
        tabbing(window->btnBrowse2, 5),
        (QStringList{QStringLiteral("btnBrowse2"), QStringLiteral("Edit2"), QStringLiteral("btnRead2"),
                     QStringLiteral("tblMemo2"), QStringLiteral("fldmemo2"), QStringLiteral("DBGrid1")}));
    // Buttons 0 to 9 of both navigators refuse the focus, which keeps them out of the Tab order
    // and also means that pressing one does not take the focus from the grid.
    for (auto* navigator : {window->wwDBNavigator1, window->wwDBNavigator2})
        for (int b = 0; b < 10; ++b)
            EXPECT_EQ(navigator->button(static_cast<NavigatorButton>(b))->focusPolicy(), Qt::NoFocus);
}

TEST_F(WindowBasics, APickShowsTheWholeLabelAndASheetNameWithPercentOneAsItIs) {
    window->Edit1->setText(path);
    QTest::mouseClick(window->btnRead, Qt::LeftButton);
    pressOnLine(window->tblMemo, QStringLiteral("Week%1$"));
    ASSERT_TRUE(window->ADOQuery1->isOpen()) << window->StatusBar1->panelText(1).toStdString();
    EXPECT_EQ(window->lblTableName->text(), QStringLiteral("Field names for table Week%1$ with 3 records"));
    // The label has just received a longer text, so a width left from the earlier one would cut
    // it.
    quillettest::expectLabelsShownWhole(window->tsbasic);
    // The second Score%1 column gets the suffix _1, since two fields with one name could not be
    // told apart.
    EXPECT_EQ(window->fldMemo->toPlainText(), QStringLiteral("1) FieldName: Name FieldType: ftWideString\n"
                                                             "2) FieldName: Score%1 FieldType: ftFloat\n"
                                                             "3) FieldName: Score%1_1 FieldType: ftFloat"));
}

TEST_F(WindowBasics, TypingIntoTheGridEditsTheRowAtTheFirstKeyAndPostWritesTheFile) {
    window->Edit1->setText(path);
    QTest::mouseClick(window->btnRead, Qt::LeftButton);
    pressOnLine(window->tblMemo, QStringLiteral("Week%1$"));
    ASSERT_TRUE(window->ADOQuery1->isOpen()) << window->StatusBar1->panelText(1).toStdString();

    widgets::DataGrid* grid = window->DBGrid2;
    // Model row 1 is Bob, because the heading row is not part of the model.
    const QRect cell = grid->visualRect(grid->model()->index(1, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    // The first key goes to the grid itself and must both start the edit and count as text: it
    // replaces Bob with b.
    QTest::keyClick(grid, Qt::Key_B);
    auto* post = window->wwDBNavigator2->button(NavigatorButton::nbsPost);
    EXPECT_EQ(window->ADOQuery1->state(), dataset::DatasetState::Edit);
    EXPECT_TRUE(post->isEnabled());
    EXPECT_FALSE(window->wwDBNavigator2->button(NavigatorButton::nbsEdit)->isEnabled());
    // The remaining letters go to whichever widget took the focus when the edit began, giving
    // bert.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ert"));
    QTest::mouseClick(post, Qt::LeftButton);

    EXPECT_EQ(window->ADOQuery1->state(), dataset::DatasetState::Browse);
    EXPECT_EQ(window->StatusBar1->panelText(1), QStringLiteral("Working with Excel and Excel Workbooks"));
    // The file is opened again from disk while the window is still up, so the post itself must
    // have written it. Grid row 1 is sheet row 2, one lower because of the headings.
    EXPECT_EQ(xls::Workbook::open(path).sheet(0).cell(2, 0).text(), QStringLiteral("bert"));
}

} // namespace
