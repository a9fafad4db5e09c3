// Rows changed through the grids and navigators go into the workbook file at once.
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

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTabWidget>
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
        ASSERT_TRUE(quillettest::waitForRows(*window->ADOQuery1));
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

    testsupport::ScriptedDialogs dialogs;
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
    ASSERT_TRUE(quillettest::waitForRows(*window->ADOQuery1));
    ASSERT_TRUE(window->ADOQuery1->isOpen());
    EXPECT_FALSE(window->wwDBNavigator1->button(NavigatorButton::nbsEdit)->isEnabled());
    EXPECT_FALSE(window->wwDBNavigator2->button(NavigatorButton::nbsInsert)->isEnabled());
    EXPECT_TRUE(window->wwDBNavigator2->button(NavigatorButton::nbsNext)->isEnabled());

    window->edtSQLString->setText(QStringLiteral("SELECT * FROM [People$]"));
    QTest::mouseClick(window->btnExecute, Qt::LeftButton);
    ASSERT_TRUE(quillettest::waitForRows(*window->ADOQuery1));
    auto* model = window->DBGrid2->model();
    EXPECT_FALSE(model->setData(model->index(0, 2), QStringLiteral("lots")));
    EXPECT_TRUE(window->StatusBar1->panelText(1).contains(QStringLiteral("lots")))
        << window->StatusBar1->panelText(1).toStdString();
    EXPECT_EQ(fileCell(1, 2).number(), 10.5);
}

const QString kChanged =
    QStringLiteral("The workbook \u201Cpeople.xls\u201D changed since it was read; nothing was written to it.");
const QString kChangedWayBack =
    QStringLiteral(" Press Cancel (\u2717), then Refresh (\u21BB) to read it again, and redo the change.");

// Another program put a row at the top after the grid was filled: Bob's row is now where Ann's was. The
// post is refused instead of landing on Ann, and the message names the way back: Cancel, then Refresh,
// which reads the file again and puts the edit on Bob.
TEST_F(Editing, AnEditOfAWorkbookChangedSinceItWasReadIsRefusedAndRefreshIsTheWayBack) {
    writeBook({QStringLiteral("Zed"), QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Cy")});
    auto* model = window->DBGrid1->model();
    ASSERT_TRUE(model->setData(model->index(1, 2), 99.25)); // Bob, as the grid shows him
    press(NavigatorButton::nbsPost);
    EXPECT_EQ(window->StatusBar1->panelText(1), kChanged + kChangedWayBack);
    EXPECT_EQ(window->ADOQuery1->state(), dataset::DatasetState::Edit);
    EXPECT_EQ(fileCell(2, 0).text(), QStringLiteral("Ann"));
    EXPECT_EQ(fileCell(2, 2).number(), 21.0) << "Ann's row was written over";

    press(NavigatorButton::nbsCancel);
    press(NavigatorButton::nbsDelete); // no row is being edited: Refresh alone is the way back
    EXPECT_EQ(window->StatusBar1->panelText(1),
              kChanged + QStringLiteral(" Press Refresh (\u21BB) to read it again, and redo the change."));
    EXPECT_EQ(fileCell(2, 0).text(), QStringLiteral("Ann"));
    press(NavigatorButton::nbsRefresh);
    ASSERT_EQ(model->rowCount(), 4) << window->StatusBar1->panelText(1).toStdString();
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("Zed"));
    ASSERT_TRUE(model->setData(model->index(2, 2), 99.25));
    press(NavigatorButton::nbsPost);
    EXPECT_EQ(window->ADOQuery1->state(), dataset::DatasetState::Browse);
    EXPECT_EQ(fileCell(3, 0).text(), QStringLiteral("Bob"));
    EXPECT_EQ(fileCell(3, 2).number(), 99.25);
    EXPECT_EQ(fileCell(2, 2).number(), 21.0);
}

// Refresh and a rerun of the same SQL show the file as another program left it, not the rows read before.
TEST_F(Editing, RefreshAndARerunReadTheFileAgain) {
    writeBook({QStringLiteral("Ann"), QStringLiteral("Bea")});
    press(NavigatorButton::nbsRefresh);
    auto* model = window->DBGrid1->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(1, 0).data().toString(), QStringLiteral("Bea"));

    window->edtSQLString->setText(QStringLiteral("SELECT Name FROM [People$] ORDER BY Name DESC"));
    QTest::mouseClick(window->btnExecute, Qt::LeftButton);
    ASSERT_TRUE(quillettest::waitForRows(*window->ADOQuery1));
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("Bea"));
    writeBook({QStringLiteral("Ann"), QStringLiteral("Bea"), QStringLiteral("Col")});
    QTest::mouseClick(window->btnExecute, Qt::LeftButton);
    ASSERT_TRUE(quillettest::waitForRows(*window->ADOQuery1));
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("Col"));
}

// "Get Data" with a change shows no rows; the status bar says what it did, as xlsql does.
TEST_F(Editing, GetDataWithAChangeSaysHowManyRowsChanged) {
    const struct {
        const char* sql;
        const char* said;
    } cases[] = {{"UPDATE [People$] SET Score = 1 WHERE Name = 'Bob'", "1 row changed"},
                 {"UPDATE [People$] SET Score = 2 WHERE Score > 0", "3 rows changed"},
                 {"DELETE FROM [People$] WHERE Name = 'Nobody'", "0 rows changed"}};
    for (const auto& c : cases) {
        window->StatusBar1->setPanelText(1, QStringLiteral("an old message"));
        window->edtSQLString->setText(QString::fromLatin1(c.sql));
        QTest::mouseClick(window->btnExecute, Qt::LeftButton);
        EXPECT_EQ(window->StatusBar1->panelText(1), QString::fromLatin1(c.said)) << c.sql;
    }
    EXPECT_EQ(fileCell(2, 2).number(), 2.0);
    window->edtSQLString->setText(QStringLiteral("SELECT * FROM [People$]"));
    QTest::mouseClick(window->btnExecute, Qt::LeftButton);
    EXPECT_EQ(window->StatusBar1->panelText(1), QStringLiteral("0 rows changed")) << "a SELECT says nothing";
}

// Typed into the grid, refused on the way down: the cursor stays on the row being edited, which keeps what was
// typed and takes more; the user cancels or corrects it, and nothing goes to stderr.
TEST_F(Editing, ARefusedPostKeepsTheCursorOnTheRowBeingEdited) {
    QStringList warnings;
    static QStringList* collected = nullptr;
    collected = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { collected->append(text); });

    window->pg1->setCurrentWidget(window->tsEdit);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    widgets::DataGrid* grid = window->DBGrid1;
    auto* model = grid->model();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(model->index(1, 2)).center());
    writeBook({QStringLiteral("Zed"), QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Cy")});
    QTest::keyClick(grid, Qt::Key_7);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_7);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);

    EXPECT_EQ(window->StatusBar1->panelText(1), kChanged + kChangedWayBack);
    EXPECT_EQ(grid->currentIndex().row(), 1) << "the cursor left the row being edited";
    EXPECT_EQ(grid->selectionModel()->selectedIndexes(), QModelIndexList{model->index(1, 2)})
        << "the highlight left the row being edited";
    EXPECT_EQ(window->ADOQuery1->recNo(), 2);
    EXPECT_EQ(window->ADOQuery1->state(), dataset::DatasetState::Edit);
    EXPECT_EQ(model->headerData(1, Qt::Vertical).toString(), QString::fromUtf16(dataset::kEditRowMark));
    EXPECT_EQ(model->index(1, 2).data().toString(), QStringLiteral("77"));

    // More typing lands in the same row: a correction.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_8);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents(); // the editor hands its text over queued
    EXPECT_EQ(model->index(1, 2).data().toString(), QStringLiteral("8"));
    EXPECT_EQ(window->ADOQuery1->state(), dataset::DatasetState::Edit);

    // Posting again is refused again, and changes nothing; Cancel gives the row back as read.
    press(NavigatorButton::nbsPost);
    EXPECT_EQ(window->ADOQuery1->state(), dataset::DatasetState::Edit);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    press(NavigatorButton::nbsCancel);
    EXPECT_EQ(window->ADOQuery1->state(), dataset::DatasetState::Browse);
    EXPECT_EQ(model->index(1, 2).data().toString(), QStringLiteral("21"));
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->currentIndex().row(), 2);
    EXPECT_EQ(window->ADOQuery1->recNo(), 3);
    EXPECT_EQ(fileCell(2, 0).text(), QStringLiteral("Ann"));
    EXPECT_EQ(fileCell(2, 2).number(), 21.0);

    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings.filter(QStringLiteral("closeEditor")), QStringList());
}

} // namespace

namespace {

// What the middle panel of the status bar draws holds the cause; its tooltip and a double click hold the rest.
TEST_F(Editing, TheStatusPanelShowsTheCauseAndHoldsTheWholeMessage) {
    const QString folder = scratch.file(QStringLiteral("a folder with a long name/and another below it"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString notABook = folder + QStringLiteral("/notbook.xls");
    {
        QFile file(notABook);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("hello\n");
    }
    window->Edit2->setText(notABook);
    QTest::mouseClick(window->btnRead2, Qt::LeftButton);
    widgets::PanelStatusBar* bar = window->StatusBar1;
    const QString whole = QStringLiteral("The file \u201C%1\u201D is not an Excel workbook (no compound-file signature).")
                              .arg(notABook);
    EXPECT_EQ(bar->panelShownText(1),
              QStringLiteral("The file \u201Cnotbook.xls\u201D is not an Excel workbook (no compound-file signature)."));
    EXPECT_EQ(bar->panelToolTip(1), whole);
    auto* panel = bar->findChild<QWidget*>(QStringLiteral("Panel1"));
    ASSERT_NE(panel, nullptr);
    QTest::mouseDClick(panel, Qt::LeftButton);
    EXPECT_EQ(dialogs.wholeTexts(), QStringList{whole});

    // A refusal longer than the panel: the cause shows, cut after it; the way back is in the tooltip.
    window->Edit2->setText(path);
    readPeople();
    writeBook({QStringLiteral("Zed"), QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Cy")});
    auto* model = window->DBGrid1->model();
    ASSERT_TRUE(model->setData(model->index(1, 2), 99.25));
    press(NavigatorButton::nbsPost);
    const QString shown = bar->panelShownText(1);
    EXPECT_TRUE(shown.startsWith(kChanged) && shown.endsWith(u'\u2026')) << shown.toStdString();
    EXPECT_EQ(bar->panelToolTip(1), kChanged + kChangedWayBack);

    // A message of several lines (a database's) shows on the panel's one line.
    window->ShowExceptions(std::runtime_error("connection to server failed: Connection refused\n\tIs the server "
                                              "running and accepting TCP/IP connections?"));
    EXPECT_TRUE(bar->panelShownText(1).startsWith(
        QStringLiteral("connection to server failed: Connection refused Is the server")))
        << bar->panelShownText(1).toStdString();
    const QFontMetrics metrics(panel->font());
    EXPECT_LE(metrics.horizontalAdvance(bar->panelShownText(1)), panel->contentsRect().width());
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
