// Brannock's "Container" page under the offscreen platform: OleContainer1 where the design puts it, showing
// the stored invoice's picture at the object's size, with nothing to report below it.

#include "brannock/Ole_1.h"
#include "common/automation/SessionSettings.h"
#include "widgets/OleContainer.h"

#include <QLabel>
#include <QTabWidget>
#include <gtest/gtest.h>

TEST(ContainerPage, ShowsTheStoredInvoiceAtTheObjectsSize) {
    brannock::TForm1 form(automation::sessionOptionsForPlatform());
    form.resize(1036, 627);
    form.show();
    form.pg1->setCurrentWidget(form.tsContainer);
    EXPECT_EQ(form.pg1->tabText(6), QStringLiteral("Container"));
    ASSERT_NE(form.OleContainer1, nullptr);
    EXPECT_EQ(form.OleContainer1->parentWidget(), form.tsContainer);
    EXPECT_EQ(form.OleContainer1->objectName(), QStringLiteral("OleContainer1"));
    EXPECT_EQ(form.OleContainer1->geometry(), QRect(72, 36, 645, 413));
    EXPECT_EQ(form.OleContainer1->status(), QString());
    EXPECT_FALSE(form.lblContainerStatus->isVisible());
    ASSERT_TRUE(form.OleContainer1->hasPicture());
    const QRect picture = form.OleContainer1->pictureRect();
    // The invoice's five columns and twenty rows at 96 pixels an inch, inside the container.
    EXPECT_EQ(picture.size(), QSize(509, 341));
    EXPECT_TRUE(form.OleContainer1->contentsRect().contains(picture));
    EXPECT_TRUE(form.OleContainer1->isVisible());
}
