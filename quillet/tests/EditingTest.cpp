// Rows changed through the grids and navigators go into the workbook file at once.
#include "provider/WorkbookQuery.h"
#include "quillet/ADO_1.h"
#include "testsupport/TestPaths.h"
#include "widgets/DataGrid.h"
#include "widgets/PanelStatusBar.h"
#include "widgets/RecordNavigator.h"
#include "widgets/ScriptedDialogs.h"
#include "xls/Workbook.h"
#include "xls/writer/WorkbookBuilder.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QFile>
#include <gtest/gtest.h>
#include <optional>

using quillet::TfrmConnectingToExcelwithADO;
using widgets::NavigatorButton;

namespace {

class Editing : public testing::Test {
protected:
    void SetUp() override {
        path = scratch.file(QStringLiteral("people.xls"));
        writeBook({QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Cy")});
        window = std::make_unique<TfrmConnectingToExcelwithADO>();
        window->show();
        window->Edit2->setText(path);
        readPeople();
    }

    // People (Name, Born, Score; a row a name) and a sheet that no edit touches.
    void writeBook(const QStringList& names) const {
        xls::WorkbookBuilder builder;
        const int sheet = builder.addSheet(QStringLiteral("People"));
        builder.setText(sheet, 0, 0, QStringLiteral("Name"));
        builder.setText(sheet, 0, 1, QStringLiteral("Born"));
        builder.setText(sheet, 0, 2, QStringLiteral("Score"));
        for (int r = 0; r < names.size(); ++r) {
            builder.setText(sheet, r + 1, 0, names[r]);
            builder.setDate(sheet, r + 1, 1, QDate(1990 + r, 1, 1));
            builder.setNumber(sheet, r + 1, 2, 10.5 * (r + 1));
        }
        const int other = builder.addSheet(QStringLiteral("Untouched"));
        builder.setText(other, 0, 0, QStringLiteral("keep me"));
        builder.save(path);
    }

    // "Read Workbook" and a pick of People$ on page 2.
    void readPeople() {
        QTest::mouseClick(window->btnRead2, Qt::LeftButton);
        window->tblMemo2->setPlainText(QStringLiteral("People$"));
        window->ShowFieldInfo2(); // the caret stands on line 0
        ASSERT_TRUE(window->ADOQuery1->isOpen()) << window->StatusBar1->panelText(1).toStdString();
    }

    void press(NavigatorButton which) {
        QTest::mouseClick(window->wwDBNavigator1->button(which), Qt::LeftButton);
    }
    // The cell as the file holds it now; valid until the next call (a text cell points into the workbook).
    book::Cell fileCell(int row, int col) {
        lastRead.emplace(xls::Workbook::open(path));
        return lastRead->sheet(0).cell(row, col);
    }

    widgets::ScriptedDialogs dialogs;
    testsupport::ScratchDir scratch;
    QString path;
    std::optional<xls::Workbook> lastRead;
    std::unique_ptr<TfrmConnectingToExcelwithADO> window;
};

TEST_F(Editing, EditInsertAndDeleteReachTheFile) {
    auto* model = window->DBGrid1->model();
    // Typing into a cell of the second row starts editing it; Post writes it.
    ASSERT_TRUE(model->setData(model->index(1, 2), 99.25));
    press(NavigatorButton::nbsPost);
    EXPECT_EQ(fileCell(2, 2).number(), 99.25);
    EXPECT_EQ(fileCell(2, 0).text(), QStringLiteral("Bob"));

    // A new row lands below the last used row with a real number and a real date.
    press(NavigatorButton::nbsInsert);
    window->ADOQuery1->fieldByName(QStringLiteral("name")).setValue(QStringLiteral("Dee"));
    window->ADOQuery1->fieldByName(QStringLiteral("Born"))
        .setValue(QDateTime(QDate(2001, 2, 3), QTime(0, 0)));
    window->ADOQuery1->fieldByName(QStringLiteral("Score")).setValue(7.0);
    press(NavigatorButton::nbsPost);
    EXPECT_EQ(fileCell(4, 0).text(), QStringLiteral("Dee"));
    EXPECT_EQ(fileCell(4, 1).kind(), book::CellKind::Number);
    EXPECT_EQ(fileCell(4, 2).number(), 7.0);

    // Delete asks first; Cancel keeps the row, OK removes it and the rows below move up.
    window->ADOQuery1->first();
    dialogs.answerOkCancel(false);
    press(NavigatorButton::nbsDelete);
    EXPECT_EQ(fileCell(1, 0).text(), QStringLiteral("Ann"));
    dialogs.answerOkCancel(true);
    press(NavigatorButton::nbsDelete);
    EXPECT_EQ(fileCell(1, 0).text(), QStringLiteral("Bob"));
    EXPECT_EQ(fileCell(3, 0).text(), QStringLiteral("Dee"));

    auto book = xls::Workbook::open(path);
    EXPECT_EQ(book.sheet(1).cell(0, 0).text(), QStringLiteral("keep me")) << "other sheets stay as they were";
    EXPECT_EQ(window->StatusBar1->panelText(1), QStringLiteral("Working with Excel and Excel Workbooks"));
}

TEST_F(Editing, ComputedResultCannotBeChangedAndAValueThatDoesNotConvertIsReported) {
    window->edtSQLString->setText(QStringLiteral("SELECT Name, Score * 2 AS Twice FROM [People$]"));
    QTest::mouseClick(window->btnExecute, Qt::LeftButton);
    ASSERT_TRUE(window->ADOQuery1->isOpen());
    EXPECT_FALSE(window->wwDBNavigator1->button(NavigatorButton::nbsEdit)->isEnabled());
    EXPECT_FALSE(window->wwDBNavigator2->button(NavigatorButton::nbsInsert)->isEnabled());
    EXPECT_TRUE(window->wwDBNavigator2->button(NavigatorButton::nbsNext)->isEnabled());

    window->edtSQLString->setText(QStringLiteral("SELECT * FROM [People$]"));
    QTest::mouseClick(window->btnExecute, Qt::LeftButton);
    auto* model = window->DBGrid2->model();
    EXPECT_FALSE(model->setData(model->index(0, 2), QStringLiteral("lots")));
    EXPECT_TRUE(window->StatusBar1->panelText(1).contains(QStringLiteral("lots")))
        << window->StatusBar1->panelText(1).toStdString();
    EXPECT_EQ(fileCell(1, 2).number(), 10.5);
}

// Another program put a row at the top after the grid was filled: Bob's row is now where Ann's was. The
// post is refused instead of landing on Ann, and reading the workbook again puts it on Bob.
TEST_F(Editing, AnEditOfAWorkbookChangedSinceItWasReadIsRefused) {
    writeBook({QStringLiteral("Zed"), QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Cy")});
    auto* model = window->DBGrid1->model();
    ASSERT_TRUE(model->setData(model->index(1, 2), 99.25)); // Bob, as the grid shows him
    press(NavigatorButton::nbsPost);
    EXPECT_TRUE(window->StatusBar1->panelText(1).startsWith(
        QStringLiteral("The workbook changed since it was read; read it again.")))
        << window->StatusBar1->panelText(1).toStdString();
    EXPECT_EQ(window->ADOQuery1->state(), dataset::DatasetState::Edit);
    EXPECT_EQ(fileCell(2, 0).text(), QStringLiteral("Ann"));
    EXPECT_EQ(fileCell(2, 2).number(), 21.0) << "Ann's row was written over";

    readPeople();
    ASSERT_TRUE(model->setData(model->index(2, 2), 99.25));
    press(NavigatorButton::nbsPost);
    EXPECT_EQ(fileCell(3, 0).text(), QStringLiteral("Bob"));
    EXPECT_EQ(fileCell(3, 2).number(), 99.25);
    EXPECT_EQ(fileCell(2, 2).number(), 21.0);
}

// LibreOffice holds the workbook open: its next save would throw away what a post wrote under it.
TEST_F(Editing, APostToAWorkbookOpenInLibreOfficeIsRefusedAndTheRowStaysInEdit) {
    {
        QFile lock(scratch.file(QStringLiteral(".~lock.people.xls#")));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write(",ann,pc7,04.01.2027 16:20,file:///home/ann/.config/libreoffice/4;");
    }
    auto* model = window->DBGrid1->model();
    ASSERT_TRUE(model->setData(model->index(1, 2), 99.25));
    press(NavigatorButton::nbsPost);
    const QString shown = window->StatusBar1->panelText(1);
    EXPECT_TRUE(shown.contains(QStringLiteral("is open in LibreOffice (user \u201Cann\u201D on host \u201Cpc7\u201D")) &&
                shown.contains(QStringLiteral("nothing was written. Close it there, then read it again.")))
        << shown.toStdString();
    EXPECT_EQ(window->ADOQuery1->state(), dataset::DatasetState::Edit);
    EXPECT_EQ(fileCell(2, 2).number(), 21.0);
}

} // namespace
