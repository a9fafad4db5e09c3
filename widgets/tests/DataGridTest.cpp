// The grid as a user drives it: keys typed into a cell, clicks on rows, the navigator beside it.
#include "widgets/DataGrid.h"

#include "dataset/DatasetModel.h"
#include "dataset/tests/MemoryDataset.h"
#include "testsupport/ScriptedDialogs.h"
#include "widgets/RecordNavigator.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

using widgets::NavigatorButton;
using State = dataset::DatasetState;

namespace {

// Puts a navigator and a grid over one four-row dataset in a real, active window, so that tests
// can send mouse and key events and then read the dataset, the model and the recorded dialogs. The
// members' order matters: window is destroyed before data, and the navigator, grid and model it
// owns go with it while the dataset they point to still exists.
class DataGridTest : public testing::Test {
public:
    DataGridTest()
        : data({{QStringLiteral("Name"), dataset::FieldType::ftWideString}},
               {{QStringLiteral("a")}, {QStringLiteral("b")}, {QStringLiteral("c")}, {QStringLiteral("d")}}) {
    }

    // The setup is here rather than in the constructor because ASSERT_TRUE returns from its
    // function, which a constructor does not allow, and because a derived fixture can replace the
    // rows before data.open().
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        navigator = new widgets::RecordNavigator(QStringLiteral("wwNavButton"), 1, &window);
        grid = new widgets::DataGrid(&window);
        layout->addWidget(navigator);
        layout->addWidget(grid);
        model = new dataset::DatasetModel(&data, &window);
        grid->setDatasetModel(model);
        navigator->setDataset(&data);
        data.open();
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        // Keyboard focus exists only in an active window; without it openEditor() would find no
        // focus widget.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        grid->setFocus();
    }

    void clickRow(int row) {
        // visualRect is in the viewport's coordinates, so the click goes to the viewport and not
        // to the grid. The row must be scrolled into view.
        const QRect cell = grid->visualRect(model->index(row, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }
    void press(NavigatorButton which) { QTest::mouseClick(navigator->button(which), Qt::LeftButton); }
    bool enabled(NavigatorButton which) const { return navigator->button(which)->isEnabled(); }
    QString current() const { return data.field(0).asString(); }
    // Null when the focus is on something other than a line edit, such as the grid itself with no
    // editor open.
    QLineEdit* openEditor() const { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }
    // Looks at the current cell only; an editor left open in another cell would not be seen.
    bool editorShown() const { return grid->indexWidget(grid->currentIndex()) != nullptr; }

    testsupport::ScriptedDialogs dialogs;
    testsupport::MemoryDataset data;
    QWidget window;
    widgets::RecordNavigator* navigator = nullptr;
    widgets::DataGrid* grid = nullptr;
    dataset::DatasetModel* model = nullptr;
};

TEST_F(DataGridTest, TheFirstKeystrokeInACellStartsTheEditAndPostTakesTheEditorsText) {
    clickRow(1);
    // The grid has the focus and no editor is open, so this key must both open the editor and
    // become its first character, "x".
    QTest::keyClick(grid, Qt::Key_X);
    QLineEdit* editor = openEditor();
    ASSERT_NE(editor, nullptr) << "typing opens the cell's editor";
    // Still typing, nothing committed: the row is in edit mode already, as the navigator shows.
    EXPECT_EQ(data.state(), State::Edit);
    EXPECT_TRUE(enabled(NavigatorButton::nbsPost));
    EXPECT_TRUE(enabled(NavigatorButton::nbsCancel));
    EXPECT_FALSE(enabled(NavigatorButton::nbsEdit));
    QTest::keyClicks(editor, QStringLiteral("yz"));

    // The navigator takes no focus: Post is pressed while the editor still holds the text.
    press(NavigatorButton::nbsPost);
    EXPECT_EQ(data.state(), State::Browse);
    ASSERT_EQ(data.applied.size(), 1u);
    // The opening key and the two typed after it make "xyz"; the old "b" is replaced, not
    // extended.
    EXPECT_EQ(data.applied[0].values[0].toString(), QStringLiteral("xyz"));
    EXPECT_EQ(model->data(model->index(1, 0)).toString(), QStringLiteral("xyz"));
    EXPECT_FALSE(editorShown()) << "the editor is closed";
}

TEST_F(DataGridTest, CancelOrEscapeDropsWhatWasTyped) {
    struct Case {
        const char* how;
        std::function<void(DataGridTest&)> undo;
    };
    const Case cases[] = {
        {"navigator Cancel", [](DataGridTest& t) { t.press(NavigatorButton::nbsCancel); }},
        {"Escape in the editor", [](DataGridTest& t) { QTest::keyClick(t.openEditor(), Qt::Key_Escape); }},
    };
    // Both cases run on the same dataset and row, so the second also relies on the first having
    // restored "c" and the Browse state.
    for (const Case& c : cases) {
        clickRow(2);
        QTest::keyClick(grid, Qt::Key_Q);
        ASSERT_EQ(data.state(), State::Edit) << c.how;
        c.undo(*this);
        EXPECT_EQ(data.state(), State::Browse) << c.how;
        EXPECT_FALSE(editorShown()) << c.how;
        EXPECT_EQ(model->data(model->index(2, 0)).toString(), QStringLiteral("c")) << c.how;
        // A later move does not bring the typed text back.
        clickRow(0);
        // Leaving a row would post a pending edit, so an empty list after the move shows that
        // nothing was still waiting.
        EXPECT_TRUE(data.applied.empty()) << c.how;
    }
}

TEST_F(DataGridTest, ClickingBelowAnUntouchedNewRowLandsOnTheRowClicked) {
    clickRow(0);
    press(NavigatorButton::nbsInsert); // a new row above "a"
    ASSERT_EQ(data.state(), State::Insert);
    clickRow(2); // shows "b"; the new row is dropped first
    // With the new row on top the grid shows new, a, b, c, d, so row 2 is "b". Dropping the new
    // row moves "b" up to row 1, and the current cell must move with it.
    EXPECT_EQ(current(), QStringLiteral("b"));
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(grid->selectionModel()->selectedIndexes(), QModelIndexList{grid->currentIndex()})
        << "the highlight stands on the row clicked too";

    press(NavigatorButton::nbsInsert);
    // The new row now stands above "b": a, new, b, c, d. Row 4 is "d", which becomes row 3 once
    // the new row is dropped; a grid that kept the clicked number would point past the end.
    clickRow(4); // the last row, "d"
    EXPECT_EQ(current(), QStringLiteral("d"));
    EXPECT_EQ(data.recordCount(), 4);
    EXPECT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join(u'\n').toStdString();

    // So Delete hits the row clicked.
    dialogs.answerOkCancel(true);
    press(NavigatorButton::nbsDelete);
    ASSERT_EQ(data.applied.size(), 1u);
    EXPECT_EQ(data.applied[0].original[0].toString(), QStringLiteral("d"));
}

TEST_F(DataGridTest, TheIndicatorMarksTheCurrentRowAndItsState) {
    auto marks = [this] {
        // Gives one character per row, with a dot for an unmarked one, so a single comparison
        // shows both where the mark is and that no other row has one.
        QString shown;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString mark = model->headerData(row, Qt::Vertical).toString();
            shown += mark.isEmpty() ? QStringLiteral(".") : mark;
        }
        return shown;
    };
    const QString current = QString::fromUtf16(dataset::kCurrentRowMark);
    EXPECT_EQ(marks(), current + QStringLiteral("..."));
    clickRow(2);
    EXPECT_EQ(marks(), QStringLiteral("..") + current + QStringLiteral("."));
    QTest::keyClick(grid, Qt::Key_Z);
    // The first keystroke alone changes the mark, since typing puts the row into edit mode before
    // anything is committed.
    EXPECT_EQ(marks(), QStringLiteral("..I."));
    press(NavigatorButton::nbsCancel);
    press(NavigatorButton::nbsInsert);
    // Cancel leaves the third row current, so the insert goes in at row 2 and the string grows
    // from four characters to five.
    EXPECT_EQ(marks(), QStringLiteral("..*..")) << "the new row stands where the current one stood";
    // The column is there to be seen, wide enough for its mark.
    QHeaderView* indicator = grid->verticalHeader();
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_GE(indicator->width(), indicator->fontMetrics().horizontalAdvance(current));
}

// A table far larger than the grid shows, under the model tester: the grid takes rows as it is scrolled,
// follows the navigator to the last record and deletes there.
class LargeDataGridTest : public DataGridTest {
public:
    // The rows are replaced before SetUp opens the dataset. Their texts count from 0 like the
    // grid's rows, so grid row n shows "row n".
    LargeDataGridTest() {
        data.source_.clear();
        for (int i = 0; i < 5000; ++i)
            data.source_.push_back({QStringLiteral("row %1").arg(i)});
    }
};

TEST_F(LargeDataGridTest, TakesRowsAsItScrollsAndFollowsTheNavigatorToTheLastRecord) {
    // With Fatal reporting, an inconsistent row insertion or removal by the model ends the test
    // program on the spot.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const int first = model->rowCount();
    ASSERT_LT(first, 5000);
    // The scroll bar's maximum covers only the rows taken so far, so going to it makes the grid
    // take more of them without reaching all 5000.
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    const int scrolled = model->rowCount();
    EXPECT_GT(scrolled, first);
    EXPECT_LT(scrolled, 5000);
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    // The row reached depends on how many were taken, so the expected text is built from the
    // grid's own row number.
    EXPECT_EQ(current(), QStringLiteral("row %1").arg(grid->currentIndex().row())) << "the dataset follows";

    press(NavigatorButton::nbsLast);
    // Going to the last record needs every row in the model, or the grid would have no row 4999 to
    // stand on.
    EXPECT_EQ(model->rowCount(), 5000);
    EXPECT_EQ(grid->currentIndex().row(), 4999);
    dialogs.answerOkCancel(true);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(data.applied.size(), 1u);
    EXPECT_EQ(data.applied[0].original[0].toString(), QStringLiteral("row 4999"));
    // The deleted row was the last, so the row before it becomes current, in the grid and the
    // dataset alike.
    EXPECT_EQ(grid->currentIndex().row(), 4998);
    EXPECT_EQ(current(), QStringLiteral("row 4998"));
}

} // namespace
