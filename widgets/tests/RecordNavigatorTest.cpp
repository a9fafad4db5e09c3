/*
 * Drives the navigator's buttons against a small in-memory dataset and checks both directions: how
 * the dataset's state enables buttons, and how buttons move through or change the dataset. Actions
 * go through act() where the result matters, and through mouse events where the confirmation or
 * the auto-repeat is under test.
 */
#include "dataset/tests/MemoryDataset.h"
#include "testsupport/ScriptedDialogs.h"
#include "widgets/RecordNavigator.h"

#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using widgets::NavigatorButton;
using B = NavigatorButton;

namespace {

// The dataset comes back closed; each test opens it after attaching it to the navigator.
testsupport::MemoryDataset threeRows() {
    return testsupport::MemoryDataset({{QStringLiteral("Name"), dataset::FieldType::ftWideString}},
                                      {{QStringLiteral("a")}, {QStringLiteral("b")}, {QStringLiteral("c")}});
}

// Gives one character for each button in enum order, 1 for enabled, so a whole state compares as
// one string.
QString enabledButtons(const widgets::RecordNavigator& nav) {
    QString map;
    for (int i = 0; i < 10; ++i)
        map += nav.button(static_cast<NavigatorButton>(i))->isEnabled() ? u'1' : u'0';
    return map;
}

} // namespace

TEST(RecordNavigator, ButtonsFollowTheDatasetState) {
    auto data = threeRows();
    widgets::RecordNavigator nav(QStringLiteral("wwNavButton"), 11);
    EXPECT_EQ(nav.button(B::nbsFirst)->objectName(), QStringLiteral("wwNavButton11"));
    EXPECT_EQ(nav.button(B::nbsRefresh)->toolTip(), QStringLiteral("Refresh the contents of the dataset"));
    // Next is the third button, so with a width of 25 it starts at 2 * 25 = 50.
    EXPECT_EQ(nav.button(B::nbsNext)->geometry(), QRect(50, 0, 25, 25));

    nav.setDataset(&data);
    //                          F P N L I D E P C R
    EXPECT_EQ(enabledButtons(nav), QStringLiteral("0000000000")) << "closed";
    data.open();
    EXPECT_EQ(enabledButtons(nav), QStringLiteral("0011111001")) << "open at the first row";
    nav.act(B::nbsLast);
    EXPECT_EQ(enabledButtons(nav), QStringLiteral("1100111001")) << "at the end";
    nav.act(B::nbsEdit);
    EXPECT_EQ(enabledButtons(nav), QStringLiteral("1100110111")) << "editing";
    // Leaves the edit state before the dataset is made read-only, so the last map reflects a plain
    // browsing dataset. There just Next and Last remain, and Refresh is off too.
    nav.act(B::nbsCancel);
    data.setReadOnly(true);
    nav.act(B::nbsFirst);
    EXPECT_EQ(enabledButtons(nav), QStringLiteral("0011000000")) << "a result that cannot be changed";
}

TEST(RecordNavigator, DeleteAsksAndCancelKeepsTheRow) {
    testsupport::ScriptedDialogs dialogs;
    auto data = threeRows();
    widgets::RecordNavigator nav(QStringLiteral("wwNavButton"), 1);
    nav.setDataset(&data);
    data.open();

    // The answer is set before the click, because the question is asked while the click is being
    // handled.
    dialogs.answerOkCancel(false);
    QTest::mouseClick(nav.button(B::nbsDelete), Qt::LeftButton);
    EXPECT_EQ(data.recordCount(), 3);
    dialogs.answerOkCancel(true);
    QTest::mouseClick(nav.button(B::nbsDelete), Qt::LeftButton);
    EXPECT_EQ(data.recordCount(), 2);
    // The refused deletion must have asked as well, hence two entries.
    EXPECT_EQ(dialogs.questions(), (QStringList{QStringLiteral("Delete record?"), QStringLiteral("Delete record?")}));
}

TEST(RecordNavigator, HeldNextRepeatsAfterHalfASecondThenEveryTenth) {
    // Fifty rows leave room enough that the repeats do not run into the last record.
    std::vector<QVector<QVariant>> rows;
    for (int i = 0; i < 50; ++i)
        rows.push_back({i});
    testsupport::MemoryDataset data({{QStringLiteral("N"), dataset::FieldType::ftInteger}}, rows);
    widgets::RecordNavigator nav(QStringLiteral("wwNavButton"), 1);
    nav.setDataset(&data);
    nav.show();
    data.open();

    QToolButton* next = nav.button(B::nbsNext);
    QTest::mousePress(next, Qt::LeftButton);
    QTest::qWait(450);
    EXPECT_EQ(data.recNo(), 1) << "nothing before the first 500 ms";
    QTest::qWait(400); // 850 ms: the first repeat at 500, then about three more
    QTest::mouseRelease(next, Qt::LeftButton);
    // Repeats at 500, 600, 700 and 800 ms would lead from record 1 to 5. The bounds leave room for
    // timers that fire late or early.
    EXPECT_GE(data.recNo(), 4);
    EXPECT_LE(data.recNo(), 8);
}
