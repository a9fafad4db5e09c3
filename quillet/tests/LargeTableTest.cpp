// A table far larger than the grid shows: its rows read on another thread, handed to the grid a chunk at a
// time, and changed as a small table's are.
#include "RowsRead.h"
#include "dataset/DatasetModel.h"
#include "provider/WorkbookQuery.h"
#include "quillet/ADO_1.h"
#include "testsupport/ScriptedDialogs.h"
#include "testsupport/TestPaths.h"
#include "widgets/DataGrid.h"
#include "widgets/PanelStatusBar.h"
#include "widgets/RecordNavigator.h"
#include "xls/Workbook.h"
#include "xls/writer/WorkbookBuilder.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <gtest/gtest.h>

using quillet::TfrmConnectingToExcelwithADO;
using widgets::NavigatorButton;

namespace {

constexpr int kRows = 60000;

class LargeTable : public testing::Test {
protected:
    // People$ of kRows people (Name, Score) and Small$ of one; written once for the suite.
    static void SetUpTestSuite() {
        scratch = new testsupport::ScratchDir;
        path = new QString(scratch->file(QStringLiteral("large.xls")));
        xls::WorkbookBuilder builder;
        const int people = builder.addSheet(QStringLiteral("People"));
        builder.setText(people, 0, 0, QStringLiteral("Name"));
        builder.setText(people, 0, 1, QStringLiteral("Score"));
        for (int r = 1; r <= kRows; ++r) {
            builder.setText(people, r, 0, QStringLiteral("Person %1").arg(r));
            builder.setNumber(people, r, 1, r);
        }
        const int small = builder.addSheet(QStringLiteral("Small"));
        builder.setText(small, 0, 0, QStringLiteral("Only"));
        builder.setText(small, 1, 0, QStringLiteral("one"));
        builder.save(*path);
    }
    static void TearDownTestSuite() {
        delete path;
        delete scratch;
    }

    void SetUp() override {
        window = std::make_unique<TfrmConnectingToExcelwithADO>();
        window->cbLogon->setChecked(false);
        window->cbHDR->setChecked(true);
        window->show();
        window->Edit1->setText(*path);
        QTest::mouseClick(window->btnRead, Qt::LeftButton);
        ASSERT_EQ(window->tblMemo->toPlainText(), QStringLiteral("People$\nSmall$"));
    }

    // A press on the memo's line, as ShowFieldInfo reads it.
    void pick(int line) {
        QTextCursor cursor(window->tblMemo->document()->findBlockByNumber(line));
        window->tblMemo->setTextCursor(cursor);
        window->ShowFieldInfo();
    }
    // The cell as the file holds it now: its text, or its number.
    static QString cell(int row, int column) {
        const xls::Workbook book = xls::Workbook::open(*path);
        const book::Cell& found = book.sheet(0).cell(row, column);
        return found.kind() == book::CellKind::Number ? QString::number(found.number()) : found.text();
    }

    testsupport::ScriptedDialogs dialogs;
    std::unique_ptr<TfrmConnectingToExcelwithADO> window;
    static testsupport::ScratchDir* scratch;
    static QString* path;
};

testsupport::ScratchDir* LargeTable::scratch = nullptr;
QString* LargeTable::path = nullptr;

TEST_F(LargeTable, TheGridTakesRowsAsItScrollsAndEditsAndDeletesReachTheFile) {
    pick(0);
    EXPECT_TRUE(window->StatusBar1->progressVisible()) << "a running bar while the rows are read";
    ASSERT_TRUE(quillettest::waitForRows(*window->ADOQuery1));
    EXPECT_FALSE(window->StatusBar1->progressVisible());
    ASSERT_TRUE(window->ADOQuery1->isOpen()) << window->StatusBar1->panelText(1).toStdString();
    EXPECT_EQ(window->lblTableName->text(),
              QStringLiteral("Field names for table People$ with 60000 records"));
    EXPECT_EQ(
        window->fldMemo->toPlainText(),
        QStringLiteral("1) FieldName: Name FieldType: ftWideString\n2) FieldName: Score FieldType: ftFloat"));

    widgets::DataGrid* grid = window->DBGrid2;
    QAbstractItemModel* model = grid->model();
    const int first = model->rowCount();
    EXPECT_EQ(first, dataset::DatasetModel::kFetchChunk);
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    EXPECT_GT(model->rowCount(), first) << "scrolled to the bottom, the grid takes more";
    EXPECT_LT(model->rowCount(), kRows);

    // The last record: the grid goes there; an edit of it and a delete of the first reach the file.
    QTest::mouseClick(window->wwDBNavigator2->button(NavigatorButton::nbsLast), Qt::LeftButton);
    EXPECT_EQ(grid->currentIndex().row(), kRows - 1);
    EXPECT_EQ(model->data(model->index(kRows - 1, 0)).toString(), QStringLiteral("Person 60000"));
    ASSERT_TRUE(model->setData(model->index(kRows - 1, 1), 0.5));
    QTest::mouseClick(window->wwDBNavigator2->button(NavigatorButton::nbsPost), Qt::LeftButton);
    EXPECT_EQ(window->StatusBar1->panelText(1), QStringLiteral("Working with Excel and Excel Workbooks"));
    EXPECT_EQ(cell(kRows, 1), QStringLiteral("0.5"));

    QTest::mouseClick(window->wwDBNavigator2->button(NavigatorButton::nbsFirst), Qt::LeftButton);
    dialogs.answerOkCancel(true);
    QTest::mouseClick(window->wwDBNavigator2->button(NavigatorButton::nbsDelete), Qt::LeftButton);
    EXPECT_EQ(window->StatusBar1->panelText(1), QStringLiteral("Working with Excel and Excel Workbooks"));
    EXPECT_EQ(cell(1, 0), QStringLiteral("Person 2"));
    EXPECT_EQ(cell(kRows - 1, 1), QStringLiteral("0.5"));
    EXPECT_EQ(window->ADOQuery1->recordCount(), kRows - 1);
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), QStringLiteral("Person 2"));
}

// The user goes on while a large table is read: the next pick, Get Data or Read Workbook drops the reading,
// whose rows and count never arrive.
TEST_F(LargeTable, AnotherStatementOrReadingTheWorkbookAgainDropsTheReadingUnderWay) {
    pick(0);
    pick(1);
    ASSERT_TRUE(quillettest::waitForRows(*window->ADOQuery1));
    QTest::qWait(300); // time for the first reading to arrive, were it not dropped
    EXPECT_EQ(window->lblTableName->text(), QStringLiteral("Field names for table Small$ with 1 records"));
    EXPECT_EQ(window->ADOQuery1->recordCount(), 1);
    EXPECT_EQ(window->DBGrid1->model()->data(window->DBGrid1->model()->index(0, 0)).toString(),
              QStringLiteral("one"));

    pick(0);
    QTest::mouseClick(window->btnRead, Qt::LeftButton);
    EXPECT_FALSE(window->ADOQuery1->isLoading());
    EXPECT_FALSE(window->StatusBar1->progressVisible());
    QTest::qWait(300);
    EXPECT_FALSE(window->ADOQuery1->isOpen());
    EXPECT_EQ(window->lblTableName->text(), QStringLiteral("Field names for table Small$ with 1 records"));
    EXPECT_EQ(window->fldMemo->toPlainText(), QString()) << "emptied by the pick whose rows never came";
}

} // namespace
