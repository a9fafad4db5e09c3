// Handing an office over to the user needs a display the office can draw on: run under xvfb-run (ctest
// does); without a display these tests skip.
#include "calc/Document.h"
#include "calc/Session.h"
#include "calc/UnoText.h"
#include "calc/tests/SharedOffice.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <QTemporaryDir>
#include <QUuid>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>

using namespace calc;

namespace {

// The tests start real offices with headless off, hand them to the user through Visible, and check
// what quitting or letting go then does to the process. Headless has to be off because showing a
// headless office hands nothing over. The process id is read while the component is still
// connected, so that the office can be probed or killed after the connection is gone. Unsaved work
// must keep the office running through Quit, while saved or untouched work lets it end.
SessionOptions shownOptions() {
    SessionOptions o = calc::testing::testOptions();
    o.headless = false;
    return o;
}

// True for an unset and for an empty DISPLAY. It only reports, because GTEST_SKIP returns from the
// function it stands in and so has to be in the test body.
bool needsDisplay() {
    return qEnvironmentVariableIsEmpty("DISPLAY");
}

// Ends an instance the test handed over (nobody else will).
struct EndOnExit {
    pid_t pid = -1;
    ~EndOnExit() {
        // The negative id signals the whole process group, helper processes included. Without the
        // check, the default -1 would become kill(1) and 0 would signal the test's own group.
        if (pid > 0)
            ::kill(-pid, SIGKILL);
    }
};

} // namespace

TEST(CalcHandOver, ShowingAnOfficeWithoutWorkbookGivesTheUserAWindow) {
    if (needsDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    XLApp app;
    app.Options = shownOptions();
    app.Connect();
    // Declared after app, so it is destroyed first, even when an exception leaves the test early.
    EndOnExit end{*app.StartedProcessId()};
    EXPECT_EQ(app.Workbooks().Count(), 0);
    app.Visible(0, true);
    EXPECT_EQ(app.Workbooks().Count(), 1) << "shown with nothing to show";
    EXPECT_TRUE(app.Application().Visible());
    // Nothing was worked on: quitting ends it.
    app.Quit();
    app.Disconnect();
}

TEST(CalcHandOver, QuitAfterAHandOverLeavesUnsavedWorkRunningAndSaysSo) {
    if (needsDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    XLApp app;
    app.Options = shownOptions();
    // Workbooks() connects on demand. This must come before StartedProcessId(), which is empty
    // while disconnected and is dereferenced below.
    const Workbook book = app.Workbooks().Add(Variant(int32_t{-4167}), 0);
    EndOnExit end{*app.StartedProcessId()};
    app.Visible(0, true);
    book.Sheets().Item(1).Cells().Item(1, 1).Put(QStringLiteral("value2"), Variant(QStringLiteral("mine")));
    try {
        app.Quit();
        ADD_FAILURE() << "quit discarded the user's unsaved work";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("left running"), std::string::npos) << e.what();
    }
    // Signal 0 delivers nothing and only asks whether the process exists; the cell read below
    // shows that the office also still answers.
    EXPECT_EQ(::kill(end.pid, 0), 0) << "the office ended";
    EXPECT_EQ(book.Sheets().Item(1).Cells().Item(1, 1).Get(QStringLiteral("value2")),
              Variant(QStringLiteral("mine")));
    app.Disconnect();
}

// Saving as a file makes it the workbook's own, in either format: nothing is left unsaved, so quitting after
// the hand-over ends the office, and the workbook carries the file's name.
class CalcHandOverSaved : public ::testing::TestWithParam<const char*> {};

TEST_P(CalcHandOverSaved, QuitAfterSavingAsAFileEndsTheShownOffice) {
    if (needsDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    // Declared before app, so the folder is removed only after the office has been let go.
    const QTemporaryDir folder;
    const QString name = QString::fromUtf8(GetParam());
    XLApp app;
    app.Options = shownOptions();
    const Workbook book = app.Workbooks().Add(Variant(int32_t{-4167}), 0);
    EndOnExit end{*app.StartedProcessId()};
    app.Visible(0, true);
    const Worksheet sheet = book.Sheets().Item(1);
    sheet.Cells().Item(1, 1).Put(QStringLiteral("value2"), Variant(QStringLiteral("mine")));
    sheet.SaveAs(Variant(folder.filePath(name)));
    const css::uno::Reference<css::frame::XStorable> stored(book.document()->model(), css::uno::UNO_QUERY_THROW);
    const css::uno::Reference<css::util::XModifiable> modifiable(stored, css::uno::UNO_QUERY_THROW);
    EXPECT_EQ(QUrl(toQString(stored->getLocation())).toLocalFile(),
              QFileInfo(folder.filePath(name)).canonicalFilePath());
    EXPECT_FALSE(modifiable->isModified());
    EXPECT_NO_THROW(app.Quit());
    app.Disconnect();
    // Waits at most 100 times 100 ms, about 10 seconds, for the process to end.
    for (int i = 0; i < 100 && ::kill(end.pid, 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(::kill(end.pid, 0), 0) << "the office still runs after a quit with nothing unsaved";
    // Hidden files are listed too, since a lock file's name starts with a dot.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{name})
        << "the office's lock file outlived the office";
}

// The names follow the order of the values: index 0 is the .xls case. A third value would also be
// named OpenXml, and test names must be unique.
INSTANTIATE_TEST_SUITE_P(Formats, CalcHandOverSaved, ::testing::Values("Cars.xls", "Cars.xlsx"),
                         [](const auto& test) { return test.index == 0 ? "Excel97" : "OpenXml"; });

TEST(CalcHandOver, ASharedInstanceShownToTheUserOutlivesEveryProgram) {
    if (needsDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    SessionOptions options = shownOptions();
    // A fresh name for each run keeps the test from attaching to an office that is already
    // running.
    options.sharedPipeName =
        QStringLiteral("wb_calc_handover_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    pid_t pid = -1;
    {
        XLApp first;
        first.ConnectKind = ConnectKind::ckRunningOrNew;
        first.Options = options;
        first.Connect();
        pid = *first.StartedProcessId();
        first.Visible(0, true);
    }
    EndOnExit end{pid};
    EXPECT_EQ(::kill(pid, 0), 0) << "ended after it was handed over";
    {
        // Another program attaches and lets go: the user's instance stays.
        XLApp second;
        second.ConnectKind = ConnectKind::ckRunningOrNew;
        second.Options = options;
        second.Connect();
        EXPECT_FALSE(second.StartedProcessId().has_value());
        EXPECT_TRUE(second.Application().Visible());
    }
    // An office ends some time after its last holder lets go, so an immediate check could pass too
    // early.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(::kill(pid, 0), 0) << "ended by a program that attached after the hand-over";
}
