// The Excel connection operations against a real headless LibreOffice, one private instance per test
// where the instance's state matters.
#include "common/automation/ExcelConnection.h"

#include "calc/Document.h"
#include "calc/tests/SharedOffice.h"
#include "common/automation/Errors.h"

#include <QLocale>
#include <QUuid>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <csignal>
#include <gtest/gtest.h>

using automation::ExcelConnection;
using automation::Variation;

namespace {

// Bundles an application, the connection under test and the messages it shows. The options are set
// in the constructor body, after the connection exists but before a test makes it load anything.
struct Harness {
    explicit Harness(Variation variation, calc::ConnectKind kind = calc::ConnectKind::ckNewInstance)
        : connection(app, variation, [this](const QString& text) { messages << text; }) {
        app.ConnectKind = kind;
        app.Options = calc::testing::testOptions();
        // Twelve random hex digits give each harness its own pipe name, so a shared instance from
        // another test or a parallel run is not picked up.
        app.Options.sharedPipeName =
            QStringLiteral("wb_automation_test_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    }
    ~Harness() {
        // A shared instance made visible by Tamsin's hand-over would outlive the test otherwise.
        try {
            if (app.Connected())
                app.Quit();
        } catch (const std::exception& e) {
            // An exception leaving a destructor would end the whole test program, so it is
            // recorded as a failure of this test instead.
            ADD_FAILURE() << "quitting after the test: " << e.what();
        }
    }
    calc::XLApp app;
    QStringList messages;
    // Declared last because it is built from app and its callback writes to messages: both must
    // exist before it and be destroyed after it.
    ExcelConnection connection;
};

} // namespace

// Repeated loads add workbooks to the same instance, three loads giving three, while XLBook stays
// on the first one.
TEST(ExcelConnection, LoadExcelTwiceAddsAWorkbookAndKeepsTheFirst) {
    Harness h(Variation::Brannock);
    ASSERT_TRUE(h.connection.LoadExcel());
    EXPECT_TRUE(h.connection.XLLoaded);
    EXPECT_EQ(h.connection.XLLcid, 1024);
    EXPECT_EQ(h.connection.BookIndex, calc::Variant(int32_t{1}));
    EXPECT_GT(h.connection.XLVersion, 5.0);
    // Copied before the further loads, so that the comparison below would notice if XLBook were
    // replaced.
    const calc::Workbook first = *h.connection.XLBook;
    ASSERT_TRUE(h.connection.LoadExcel());
    ASSERT_TRUE(h.connection.LoadExcel());
    EXPECT_EQ(h.app.Workbooks().Count(), 3);
    EXPECT_TRUE(h.connection.XLBook->isSameAs(first));
    EXPECT_TRUE(h.messages.isEmpty());
}

// Writes XLVersion directly to switch between the two members, so both paths run whatever office
// is installed.
TEST(ExcelConnection, CellsGoThroughTheMemberTheVersionChooses) {
    Harness h(Variation::Brannock);
    ASSERT_TRUE(h.connection.LoadExcel());
    // Whatever version the office reports, the member follows the rule: "value2" above 10.0 only.
    const struct {
        double version;
        const char* member;
    } rule[] = {{0, "value"}, {7.4, "value"}, {10.0, "value"}, {10.01, "value2"}, {24.2, "value2"}};
    // 10.0 and 10.01 sit on either side of the limit: the limit itself still belongs to "value".
    for (const auto& r : rule) {
        h.connection.XLVersion = r.version;
        EXPECT_EQ(h.connection.CellMember(), QString::fromLatin1(r.member)) << r.version;
    }
    h.connection.XLVersion = 7.4; // "value": currency and dates as such
    h.connection.CreateSheet(1, QStringLiteral("Car Depreciation"));
    h.connection.SetExcelCell(1, 1, QStringLiteral("20000"));
    h.connection.SetExcelCell(1, 2, QStringLiteral("1500"));
    h.connection.SetExcelCell(1, 3, QStringLiteral("36"));
    h.connection.SetExcelCell(1, 4, QStringLiteral("5"));
    h.connection.SetExcelCell(1, 5, QStringLiteral("=IF(IsError(DB(A1,B1,C1,D1)),-1,DB(A1,B1,C1,D1))"));
    // The office formats DB's result as currency, which "value" passes on (four decimals).
    EXPECT_EQ(h.connection.ReadExcelCell(1, 5), QStringLiteral("1036.759"));
    // The same cell now comes back through "value2" as a plain double, so 15 significant digits
    // appear instead of the four decimals of a currency.
    h.connection.XLVersion = 11.0;
    EXPECT_EQ(h.connection.ReadExcelCell(1, 5), QStringLiteral("1036.75899094698"));
    h.connection.SetExcelCell(2, 1, QStringLiteral("=1/0"));
    // The division by zero reaches the program as an error value, which has no text form; the
    // untouched cell after it reads as empty text.
    EXPECT_THROW(h.connection.ReadExcelCell(2, 1), automation::Error);
    EXPECT_EQ(h.connection.ReadExcelCell(3, 1), QString());
}

TEST(ExcelConnection, CreateSheetWithANameInUseRaisesAndKeepsTheSheet) {
    Harness h(Variation::Brannock);
    ASSERT_TRUE(h.connection.LoadExcel());
    h.connection.CreateSheet(1, QStringLiteral("Test Sheet"));
    // This position counts from zero, so the new sheet comes second and is sheet 2 for
    // CreateSheet. It goes in through the document model, past the connection.
    h.connection.XLBook->document()->model()->getSheets()->insertNewByName(rtl::OUString("Other"), 1);
    // Giving a sheet the name it already has is no clash; the next call is one, because it wants
    // the same name for sheet 1.
    h.connection.CreateSheet(2, QStringLiteral("Other"));
    // A name clash raises calc::Error, unlike a missing workbook or worksheet, which raises
    // automation::Error.
    EXPECT_THROW(h.connection.CreateSheet(1, QStringLiteral("Other")), calc::Error);
    ASSERT_TRUE(h.connection.XLSheet.has_value());
    // Although the rename failed, XLSheet refers to sheet 1, which still has its old name.
    EXPECT_EQ(h.connection.XLSheet->Name(), QStringLiteral("Test Sheet"));
}

TEST(ExcelConnection, WithoutWorkbookOrWorksheetRaisesBeforeAnyCall) {
    calc::XLApp app; // never connected: nothing may start an office here
    QStringList messages;
    ExcelConnection c(app, Variation::Brannock, [&](const QString& t) { messages << t; });
    // Caught by hand rather than with EXPECT_THROW because the wording is checked too; ADD_FAILURE
    // is reached when nothing was thrown.
    try {
        c.CreateSheet(1, QStringLiteral("Test Sheet"));
        ADD_FAILURE();
    } catch (const automation::Error& e) {
        EXPECT_STREQ(e.what(), "no workbook is open");
    }
    EXPECT_THROW(c.SetExcelCell(1, 1, QStringLiteral("x")), automation::Error);
    try {
        c.ReadExcelCell(1, 1);
        ADD_FAILURE();
    } catch (const automation::Error& e) {
        EXPECT_STREQ(e.what(), "no worksheet is selected");
    }
    // Shows that the checks come before any use of the application, since a call on it could have
    // started an office.
    EXPECT_FALSE(app.Connected());
}

// In the Brannock variation the message appears even though nothing was loaded, and unloading must
// not start an instance just to close it.
TEST(ExcelConnection, UnLoadExcelWithNothingOpenOnlyShowsItsMessage) {
    calc::XLApp app;
    QStringList messages;
    ExcelConnection c(app, Variation::Brannock, [&](const QString& t) { messages << t; });
    c.UnLoadExcel();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Excel disconnected and no longer running")});
    EXPECT_FALSE(app.Connected());
    EXPECT_FALSE(c.XLLoaded);
}

// Unloading drops the application but leaves XLSheet set, and that worksheet must still reach its
// document for writing and reading. Clearing XLSheet in UnLoadExcel would break this.
TEST(ExcelConnection, AfterUnLoadExcelTheKeptWorksheetStillWorks) {
    Harness h(Variation::Brannock);
    ASSERT_TRUE(h.connection.LoadExcel());
    h.connection.CreateSheet(1, QStringLiteral("Test Sheet"));
    h.connection.UnLoadExcel();
    EXPECT_FALSE(h.connection.XLLoaded);
    EXPECT_FALSE(h.app.Connected());
    h.connection.SetExcelCell(1, 1, QStringLiteral("20"));
    EXPECT_EQ(h.connection.ReadExcelCell(1, 1), QStringLiteral("20"));
    EXPECT_EQ(h.messages, QStringList{automation::kExcelDisconnected});
}

TEST(ExcelConnection, VersionTextConvertsWhateverTheDecimalSeparator) {
    const QLocale before;
    // The default locale belongs to the whole process, so it is put back at the end. With a German
    // default, a conversion that followed the locale would not read "7.4" as 7.4.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_DOUBLE_EQ(ExcelConnection::VersionNumber(QStringLiteral("7.4")), 7.4);
    EXPECT_DOUBLE_EQ(ExcelConnection::VersionNumber(QStringLiteral("11.0")), 11.0);
    EXPECT_THROW(ExcelConnection::VersionNumber(QStringLiteral("seven")), automation::Error);
    {
        Harness h(Variation::Brannock);
        // EXPECT rather than ASSERT: an early return would skip the restore below and leave later
        // tests with German formats.
        EXPECT_TRUE(h.connection.LoadExcel());
        EXPECT_TRUE(h.messages.isEmpty());
    }
    QLocale::setDefault(before);
}

// A failed start does not throw out of LoadExcel: the caller gets false, one message and XLLoaded
// still unset.
TEST(ExcelConnection, LoadExcelFailingShowsTheMessageAndReturnsFalse) {
    Harness h(Variation::Brannock);
    h.app.Options.startTimeout = std::chrono::milliseconds(1); // the office cannot be ready this soon
    EXPECT_FALSE(h.connection.LoadExcel());
    EXPECT_FALSE(h.connection.XLLoaded);
    EXPECT_EQ(h.messages, QStringList{automation::kCannotLoadExcel});
}

TEST(ExcelConnection, TamsinKeepsItsOwnWorkbookNeverOneOfTheUsers) {
    Harness h(Variation::Tamsin, calc::ConnectKind::ckRunningOrNew);
    // The user's workbook, open before the program attaches.
    h.app.Connect();
    const calc::Workbook users = h.app.Workbooks().Add();
    // Named so that the check at the end notices if CreateSheet, which also works on sheet 1,
    // reached the user's workbook.
    users.Sheets().Item(1).SetName(QStringLiteral("Budget"));
    h.app.Disconnect();
    h.app.Connect(); // keeps the instance: the first session is still referred to by `users`

    ASSERT_TRUE(h.connection.LoadExcel());
    EXPECT_FALSE(h.connection.XLBook->isSameAs(users));
    const calc::Workbook kept = *h.connection.XLBook;
    ASSERT_TRUE(h.connection.LoadExcel()); // adds one more, keeps the same
    EXPECT_TRUE(h.connection.XLBook->isSameAs(kept));
    // The user's workbook plus one from each of the two loads.
    EXPECT_EQ(h.app.Workbooks().Count(), 3);
    h.connection.CreateSheet(1, QStringLiteral("Test Sheet"));
    EXPECT_EQ(users.Sheets().Item(1).Name(), QStringLiteral("Budget"));
    EXPECT_TRUE(h.messages.isEmpty());
}

TEST(ExcelConnection, TamsinUnLoadExcelIsSilentEvenWhenItFails) {
    Harness h(Variation::Tamsin);
    h.connection.UnLoadExcel(); // connects (Visible connects first), shows, lets go
    EXPECT_FALSE(h.app.Connected());
    EXPECT_TRUE(h.messages.isEmpty());
    // Works only because the call above let go of the application: the next one has to connect
    // again and runs into the one-millisecond limit.
    h.app.Options.startTimeout = std::chrono::milliseconds(1);
    h.connection.UnLoadExcel(); // cannot connect: dropped
    EXPECT_TRUE(h.messages.isEmpty());
}

TEST(ExcelConnection, TamsinUnLoadExcelLetsGoOfAnApplicationThatDied) {
    Harness h(Variation::Tamsin);
    ASSERT_TRUE(h.connection.LoadExcel());
    // Read while the application is alive, to compare with the later one. The minus sign in the
    // kill below addresses the whole process group, so processes the office started in it die as
    // well.
    const pid_t pid = *h.app.StartedProcessId();
    ::kill(-pid, SIGKILL);
    h.connection.UnLoadExcel(); // showing fails on the dead application; the reference goes all the same
    EXPECT_FALSE(h.app.Connected());
    EXPECT_TRUE(h.messages.isEmpty());
    ASSERT_TRUE(h.connection.LoadExcel()) << "the next load must find a live application";
    EXPECT_NE(h.app.StartedProcessId(), pid);
}
