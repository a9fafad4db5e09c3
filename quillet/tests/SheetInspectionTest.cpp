// Pages 1 and 2 after "Read Workbook": a press on a table name, the field lists, "Get Data", the grids.
#include "CorpusWindowTest.h"
#include "RowsRead.h"
#include "provider/WorkbookQuery.h"
#include "quillet/ADO_1.h"
#include "testsupport/ScriptedDialogs.h"
#include "testsupport/TestPaths.h"
#include "widgets/DataGrid.h"
#include "widgets/PanelStatusBar.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

using quillet::TfrmConnectingToExcelwithADO;

namespace {

// Presses tables and "Get Data" in the main window by mouse and checks the boxes, labels and grids
// that follow. Both pages feed one query, ADOQuery1, so a pick on either page changes the rows of
// both grids, while each page has its own table and field memos. A test reads a workbook first,
// then picks a table or runs typed SQL, and looks at the rows only after they have been waited
// for.
class SheetInspection : public quillettest::CorpusWindowTest {
protected:
    void SetUp() override {
        CorpusWindowTest::SetUp();
        if (window)
            window->cbLogon->setChecked(false);
    }

    void readOnPageOne(const char* file, bool header) {
        window->cbHDR->setChecked(header);
        window->Edit1->setText(corpusFile(file));
        QTest::mouseClick(window->btnRead, Qt::LeftButton);
    }
    void readOnPageTwo(const char* file) {
        window->Edit2->setText(corpusFile(file));
        QTest::mouseClick(window->btnRead2, Qt::LeftButton);
    }
    // A press on line `line` of the memo, as the user's mouse gives it; the handler runs after the memo's own.
    void pressOnLine(QPlainTextEdit* memo, int line) {
        const QTextBlock block = memo->document()->findBlockByNumber(line);
        QTextCursor cursor(memo->document());
        if (block.isValid())
            cursor.setPosition(block.position());
        else
            cursor.movePosition(QTextCursor::End);
        // cursorRect() is in viewport coordinates, so the press must go to the viewport, not the
        // memo. Two pixels to the right puts it inside the line's first character instead of on
        // its left edge.
        const QRect where = memo->cursorRect(cursor);
        QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, where.center() + QPoint(2, 0));
        QCoreApplication::processEvents();
        // This wait must also succeed when the press opens nothing, as in the test without a
        // workbook.
        EXPECT_TRUE(quillettest::waitForRows(*window->ADOQuery1));
    }
    QStringList lines(QPlainTextEdit* memo) const { return memo->toPlainText().split(u'\n', Qt::SkipEmptyParts); }
};

TEST_F(SheetInspection, PressBeforeAnyWorkbookOnlyEmptiesTheFieldMemo) {
    // The old text makes the later check mean something: a memo that was empty from the start
    // would pass without being cleared.
    window->fldMemo->setPlainText(QStringLiteral("old"));
    pressOnLine(window->tblMemo, 0);
    EXPECT_EQ(window->fldMemo->toPlainText(), QString());
    EXPECT_EQ(window->edtSQLString->text(), QStringLiteral("SQL String"));
    EXPECT_FALSE(window->ADOQuery1->isOpen());
    // SheetName lives outside the window, so a name kept from an earlier test in the same process
    // would show here.
    EXPECT_EQ(quillet::SheetName, QString());
}

TEST_F(SheetInspection, PickRunsTheSelectAndListsTypedFields) {
    // Without headers the fields are called F1 and F2 and all 3 rows are data; the tests that read
    // this file with headers get 2.
    readOnPageOne("calamine__date.xls", /*header=*/false);
    pressOnLine(window->tblMemo, 0);

    EXPECT_EQ(quillet::SheetName, QStringLiteral("Sheet1$"));
    EXPECT_EQ(window->edtSQLString->text(), QStringLiteral("SELECT * FROM [Sheet1$]"));
    EXPECT_EQ(window->lblTableName->text(), QStringLiteral("Field names for table Sheet1$ with 3 records"));
    EXPECT_EQ(lines(window->fldMemo), (QStringList{QStringLiteral("1) FieldName: F1 FieldType: ftDateTime"),
                                                   QStringLiteral("2) FieldName: F2 FieldType: ftFloat")}));
    EXPECT_EQ(window->DBGrid2->model()->rowCount(), 3);
    EXPECT_EQ(window->DBGrid1->model()->rowCount(), 3) << "both pages show the one query";
    EXPECT_EQ(window->DBGrid2->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("F2"));
}

TEST_F(SheetInspection, GetDataRunsTypedSqlAndReportsFailuresInTheStatusBar) {
    readOnPageOne("calamine__issues.xls", /*header=*/true);
    QTest::mouseClick(window->btnExecute, Qt::LeftButton); // the start text "SQL String"
    EXPECT_FALSE(window->ADOQuery1->isOpen());
    EXPECT_TRUE(statusText().contains(QStringLiteral("SQL String"))) << statusText().toStdString();
    EXPECT_EQ(window->DBGrid2->model()->rowCount(), 0);

    window->edtSQLString->setText(QStringLiteral("SELECT COUNT(*) AS N FROM [issue2$]"));
    // Unlike pressOnLine(), a plain click on the button waits for nothing, so the test waits
    // itself before it reads the result.
    QTest::mouseClick(window->btnExecute, Qt::LeftButton);
    ASSERT_TRUE(quillettest::waitForRows(*window->ADOQuery1));
    ASSERT_TRUE(window->ADOQuery1->isOpen());
    // The alias is written N and looked up as n, so this also checks that field names ignore case.
    EXPECT_EQ(window->ADOQuery1->fieldByName(QStringLiteral("n")).asInteger(), 2) << "3 rows, the first is a header";
    EXPECT_EQ(window->lblTableName->text(), QStringLiteral("Field Names for table")) << "Get Data leaves the label";
}

TEST_F(SheetInspection, GetDataReadsARangeTypedAsTheTable) {
    readOnPageOne("calamine__date.xls", /*header=*/true);
    // The range starts at a lower-case cell and ends in a column without a row number, so it runs
    // down to the end of the data: 3 rows of column B, less the heading, leave 2.
    window->edtSQLString->setText(QStringLiteral("SELECT * FROM [Sheet1$b1:B]"));
    QTest::mouseClick(window->btnExecute, Qt::LeftButton);
    ASSERT_TRUE(quillettest::waitForRows(*window->ADOQuery1)) << statusText().toStdString();
    ASSERT_EQ(window->DBGrid2->model()->columnCount(), 1);
    EXPECT_EQ(window->DBGrid2->model()->rowCount(), 2) << "the range's first row names its field";
}

TEST_F(SheetInspection, PageTwoPickReplacesRowsEverywhereButLeavesPageOnesBoxes) {
    readOnPageOne("calamine__issues.xls", /*header=*/true);
    pressOnLine(window->tblMemo, 2); // issue2$
    const QString pageOneSql = window->edtSQLString->text();
    const QString pageOneFields = window->fldMemo->toPlainText();

    // Page two has no header box of its own here: the tick set by readOnPageOne() still applies,
    // which is why 2 rows are expected below.
    readOnPageTwo("calamine__date.xls");
    pressOnLine(window->tblMemo2, 0);
    EXPECT_EQ(quillet::SheetName, QStringLiteral("Sheet1$"));
    EXPECT_EQ(window->edtSQLString->text(), pageOneSql);
    EXPECT_EQ(window->fldMemo->toPlainText(), pageOneFields);
    EXPECT_EQ(lines(window->fldmemo2).size(), 2);
    EXPECT_EQ(window->DBGrid2->model()->rowCount(), 2) << "with headers: two data rows of Sheet1";
}

TEST_F(SheetInspection, UnknownTableEmptiesTheGridsAndSaysWhy) {
    readOnPageOne("calamine__date.xls", /*header=*/true);
    // The press takes the name from the memo's text, so writing over it is enough to ask for a
    // table the workbook lacks.
    window->tblMemo->setPlainText(QStringLiteral("Nowhere$"));
    pressOnLine(window->tblMemo, 0);
    // The statement is shown even though it fails, so the user can see what was tried.
    EXPECT_EQ(window->edtSQLString->text(), QStringLiteral("SELECT * FROM [Nowhere$]"));
    EXPECT_EQ(window->fldMemo->toPlainText(), QString());
    EXPECT_TRUE(statusText().contains(QStringLiteral("Nowhere$"))) << statusText().toStdString();
    EXPECT_EQ(window->DBGrid1->model()->rowCount(), 0);
}

} // namespace
