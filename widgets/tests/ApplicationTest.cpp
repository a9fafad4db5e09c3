/*
 * Checks where an exception goes that leaves a click handler: to the error box by default, to an
 * installed handler in its place, or nowhere for SilentAbort. Each test first creates a
 * ScriptedDialogs, which answers and records the dialogs, then clicks and reads the record.
 */
#include "testsupport/ScriptedDialogs.h"
#include "widgets/Application.h"
#include "widgets/SilentAbort.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

widgets::Application& app() {
    // The cast is unchecked: the test program must have created a widgets::Application as its
    // application object.
    return *static_cast<widgets::Application*>(QApplication::instance());
}

// A click whose handler throws, delivered through the event loop as a user's would be.
void clickThrowing(const std::function<void()>& handler) {
    QPushButton button;
    QObject::connect(&button, &QPushButton::clicked, handler);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
}

} // namespace

TEST(Application, EscapingExceptionReachesDefaultErrorBox) {
    testsupport::ScriptedDialogs dialogs;
    clickThrowing([] { throw std::runtime_error("Disk full"); });
    EXPECT_EQ(dialogs.errors(), QStringList{QStringLiteral("Disk full")});
}

TEST(Application, InstalledHandlerReplacesErrorBoxAndSilentAbortReachesNone) {
    testsupport::ScriptedDialogs dialogs;
    QStringList handled;
    app().setExceptionHandler([&](const std::exception& e) { handled << QString::fromUtf8(e.what()); });
    clickThrowing([] { throw std::runtime_error("Table not found"); });
    clickThrowing([] { throw widgets::SilentAbort(); });
    clickThrowing([] { throw 42; });
    // The handler holds a reference to the local list, so it must be removed before the test ends.
    app().setExceptionHandler({});

    // Three throws leave two entries: SilentAbort adds none, and the int gets a fixed text.
    EXPECT_EQ(handled, (QStringList{QStringLiteral("Table not found"), QStringLiteral("An unknown error occurred.")}));
    EXPECT_TRUE(dialogs.errors().isEmpty());
}

TEST(ScriptedDialogs, AnswersQueuedThenDefaults) {
    testsupport::ScriptedDialogs dialogs;
    dialogs.answerOkCancel(false);
    EXPECT_FALSE(widgets::Dialogs::current().okCancel(QStringLiteral("Delete record?")));
    // The queued refusal is used up by the first question, so the default, acceptance, answers
    // this one.
    EXPECT_TRUE(widgets::Dialogs::current().okCancel(QStringLiteral("Delete record?")));
    EXPECT_FALSE(widgets::Dialogs::current().login(QStringLiteral("ADC1")).has_value());
    EXPECT_EQ(dialogs.loginPrompts(), QStringList{QStringLiteral("ADC1")});
}
