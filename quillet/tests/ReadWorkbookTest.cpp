// The real window, offscreen, on real workbooks: "Browse For Workbook" and "Read Workbook" on pages 1 and 2.
#include "CorpusWindowTest.h"
#include "provider/WorkbookConnection.h"
#include "quillet/ADO_1.h"
#include "testsupport/ScriptedDialogs.h"
#include "testsupport/TestPaths.h"
#include "testsupport/ToolRun.h"
#include "widgets/PanelStatusBar.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTime>
#include <gtest/gtest.h>

using quillet::TfrmConnectingToExcelwithADO;

namespace {

// Drives the window through its buttons and edit boxes and compares what the user would see with
// the state of the connection behind it. Answers to the login and file boxes are queued in dialogs
// before the click that raises them, since the click runs the handler to its end. A read checks
// the file, asks for a login on page 1 if that box is ticked, then opens the connection or gives a
// message and a reason. HdrText and ConnText are globals that outlive a window, so the tests look
// at them only after a click or a clear of their own.
const QString kNoWorkbookChosen = QStringLiteral("Please browse for an Excel workbook before proceeding");
const QString kNoSuchFile = QStringLiteral(
    "The file selected does not now exist. Please browse for an Excel workbook before proceeding");
const QString kCannotOpen = QStringLiteral("Unable to open the Excel workbook specified");
const QString kStartText = QStringLiteral("Working with Excel and Excel Workbooks");

class ReadWorkbook : public quillettest::CorpusWindowTest {
protected:
    // Empty text splits into a list of one empty string, not an empty list, so tests that expect
    // an empty memo compare its plain text instead.
    QStringList memoLines(QPlainTextEdit* memo) const { return memo->toPlainText().split(u'\n'); }
};

TEST_F(ReadWorkbook, WindowStartsOnFirstPageWithDesignState) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Connecting to Excel Workbooks with ADO"));
    EXPECT_EQ(window->pg1->currentIndex(), 0);
    EXPECT_EQ(window->pg1->tabText(0), QStringLiteral("ADO Read of Excel"));
    EXPECT_EQ(window->pg1->tabText(2), QStringLiteral("Transfer of Data From Excel"));
    EXPECT_TRUE(window->cbLogon->isChecked());
    EXPECT_FALSE(window->cbHDR->isChecked());
    EXPECT_EQ(statusText(), kStartText);
    EXPECT_EQ(window->StatusBar1->panelText(0), QString());
    // The clock shows the minute the window was built in, or the next one if a minute turned since.
    const QString clock = window->StatusBar1->panelText(2);
    // Covers a minute turning before this check: built at 10:04:59 and checked at 10:05:01, the
    // panel holds 10:04, timeText() gives 10:05, and the text of 60 seconds earlier gives 10:04,
    // which matches.
    const QString aMinuteAgo = QLocale().toString(QTime::currentTime().addSecs(-60), QLocale::ShortFormat);
    EXPECT_TRUE(clock == widgets::PanelStatusBar::timeText() || clock == aMinuteAgo) << clock.toStdString();
}

TEST_F(ReadWorkbook, ListsTablesWithLoginBoxAndHeaderOption) {
    // cbLogon is ticked when the window starts, so the read raises the login box; with no answer
    // queued the box would count as cancelled and the workbook would stay closed.
    dialogs.answerLogin(widgets::LoginAnswer{QStringLiteral("me"), QString()});
    window->Edit1->setText(corpusFile("calamine__issues.xls"));
    window->cbHDR->setChecked(true);
    click(window->btnRead);

    EXPECT_EQ(dialogs.loginPrompts(), QStringList{QStringLiteral("ADC1")});
    // Worksheets are listed with a trailing $, names defined in the workbook without one.
    EXPECT_EQ(memoLines(window->tblMemo),
              (QStringList{QStringLiteral("datatypes$"), QStringLiteral("Sheet1$"), QStringLiteral("issue2$"),
                           QStringLiteral("issue5$"), QStringLiteral("issue6$"),
                           QStringLiteral("MyDataTypes"), QStringLiteral("OneRange")}));
    EXPECT_EQ(quillet::HdrText, QStringLiteral("HDR=Yes;"));
    // The extended properties stand in quotes because they hold semicolons of their own, which
    // would otherwise end the property after Excel 8.0.
    EXPECT_EQ(quillet::ConnText, QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") +
                                     corpusFile("calamine__issues.xls") +
                                     QStringLiteral(";Extended Properties=\"Excel 8.0;HDR=Yes;\""));
    EXPECT_TRUE(window->ADC1->isConnected());
    EXPECT_EQ(statusText(), kStartText);
}

// The reader is chosen by the file's content: an Open XML workbook saved under an .xls name opens.
TEST_F(ReadWorkbook, AnOpenXmlWorkbookUnderAnXlsNameOpensByItsContent) {
    window->cbLogon->setChecked(false);
    window->Edit1->setText(corpusFile("roo-xls__type_excelx.xls"));
    click(window->btnRead);
    EXPECT_EQ(dialogs.messages(), QStringList());
    EXPECT_EQ(memoLines(window->tblMemo),
              (QStringList{QStringLiteral("Sheet1$"), QStringLiteral("Sheet2$"), QStringLiteral("Sheet3$")}));
    EXPECT_TRUE(window->ADC1->isConnected());
}

// An Open XML workbook saved with a password (Agile encryption, made by xlsx/tests/encrypted_fixtures.py)
// opens with the password typed into the login box; a wrong one is refused, the status saying why.
TEST_F(ReadWorkbook, AnEncryptedOpenXmlWorkbookOpensWithThePasswordOfTheLoginBox) {
    testsupport::ScratchDir scratch;
    // The letters outside ASCII make the encoding of the password count: a key derived from other
    // bytes would not open the file.
    const QString password = QStringLiteral("S\u00E9cret \u00FC1");
    const auto made = testsupport::runTool(
        QStringLiteral("/usr/bin/python3"),
        {qEnvironmentVariable("WB_SOURCE_DIR") + QStringLiteral("/xlsx/tests/encrypted_fixtures.py"),
         scratch.path(), password, QStringLiteral("agile")});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const QString file = scratch.file(QStringLiteral("agile.xlsx"));

    dialogs.answerLogin(widgets::LoginAnswer{QStringLiteral("me"), QStringLiteral("not it")});
    window->Edit1->setText(file);
    click(window->btnRead);
    EXPECT_EQ(dialogs.messages(), QStringList{kCannotOpen});
    EXPECT_EQ(statusText(), QStringLiteral("The workbook \u201C%1\u201D is encrypted (Agile encryption, AES) "
                                           "and the password given does not open it.")
                                .arg(QFileInfo(file).fileName())); // the panel names files by name
    EXPECT_FALSE(window->ADC1->isConnected());

    dialogs.answerLogin(widgets::LoginAnswer{QStringLiteral("me"), password});
    // Edit1 still holds the path, so this repeats the same read with only the password changed;
    // the refused attempt must leave nothing behind that blocks it.
    click(window->btnRead);
    EXPECT_EQ(memoLines(window->tblMemo), (QStringList{QStringLiteral("Sales$"), QStringLiteral("Log$")}));
    EXPECT_TRUE(window->ADC1->isConnected());
}

TEST_F(ReadWorkbook, CancelledLoginFailsWithMessageThenStatus) {
    window->Edit1->setText(corpusFile("calamine__issues.xls"));
    click(window->btnRead); // the scripted login box is cancelled
    EXPECT_EQ(dialogs.messages(), QStringList{kCannotOpen});
    EXPECT_TRUE(statusText().contains(QStringLiteral("cancelled")));
    EXPECT_FALSE(window->ADC1->isConnected());
    EXPECT_EQ(window->tblMemo->toPlainText(), QString());
}

TEST_F(ReadWorkbook, PageTwoNeverPromptsAndAlwaysUsesHeaders) {
    // Emptied so that a string left by an earlier test cannot upset the last check, which expects
    // it still empty.
    quillet::ConnText.clear();
    window->Edit2->setText(corpusFile("calamine__any_sheets.xls"));
    click(window->btnRead2);
    // Both page 1 boxes keep their start state, login ticked and headers not, so this and the
    // firstRowHasNames() check show that page 2 heeds neither.
    EXPECT_TRUE(dialogs.loginPrompts().isEmpty());
    // The chart sheet is not a table; hidden worksheets are.
    EXPECT_EQ(memoLines(window->tblMemo2), (QStringList{QStringLiteral("Visible$"), QStringLiteral("Hidden$"),
                                                        QStringLiteral("VeryHidden$")}));
    EXPECT_TRUE(window->ADC1->settings().firstRowHasNames());
    EXPECT_EQ(quillet::ConnText, QString()); // page 2 keeps its string to itself
}

TEST_F(ReadWorkbook, FileChecksStopBeforeTouchingTheConnection) {
    window->cbLogon->setChecked(false);
    // A workbook is opened first so that there is a connection for the three refused reads to
    // leave alone.
    window->Edit1->setText(corpusFile("calamine__date.xls"));
    click(window->btnRead);
    ASSERT_TRUE(window->ADC1->isConnected());

    dialogs.answerOpenFile(std::nullopt); // the dialog is cancelled: the edit box empties
    click(window->btnBrowse);
    EXPECT_EQ(window->Edit1->text(), QString());
    click(window->btnRead);

    window->Edit1->setText(corpus); // a folder is not a file
    click(window->btnRead);
    window->Edit1->setText(corpusFile("no such workbook.xls"));
    click(window->btnRead);

    // One message for each refused read, in order: the empty box, the folder, the missing file.
    // The table list is emptied all the same.
    EXPECT_EQ(dialogs.messages(), (QStringList{kNoWorkbookChosen, kNoSuchFile, kNoSuchFile}));
    EXPECT_EQ(window->tblMemo->toPlainText(), QString());
    EXPECT_TRUE(window->ADC1->isConnected()) << "the earlier workbook stays connected";
    EXPECT_EQ(statusText(), kStartText);
}

TEST_F(ReadWorkbook, BadFilesGiveTheMessageThenTheProvidersReasonNamingTheFile) {
    window->cbLogon->setChecked(false);
    const char* bad[] = {"calamine__too_small.xls", "phpspreadsheet__oleloop.xls",
                         "calamine__OOM_alloc3.xls", "sheetjs-testfiles__crlf-CRLFX5_2.xls"};
    for (const char* name : bad) {
        // Messages pile up in dialogs; without this the second file would be compared against two.
        dialogs.clear();
        window->Edit1->setText(corpusFile(name));
        click(window->btnRead);
        EXPECT_EQ(dialogs.messages(), QStringList{kCannotOpen}) << name;
        EXPECT_TRUE(statusText().contains(QString::fromLatin1(name)))
            << name << ": " << statusText().toStdString();
        EXPECT_FALSE(window->ADC1->isConnected()) << name;
        // A failed open does not bring back the string of the file before it.
        EXPECT_EQ(window->ADC1->connectionString(), quillet::ConnText) << "keeps the new string";
    }
}

TEST_F(ReadWorkbook, BrowseFillsTheEditBoxAndAnExceptionWithNoTextEmptiesThePanel) {
    dialogs.answerOpenFile(corpusFile("calamine__date.xls"));
    click(window->btnBrowse2);
    EXPECT_EQ(window->Edit2->text(), corpusFile("calamine__date.xls"));

    // Called directly, so that the text is certain to be empty: the panel must then be cleared,
    // not left with its earlier message.
    window->ShowExceptions(std::runtime_error(""));
    EXPECT_EQ(statusText(), QString());
}

TEST_F(ReadWorkbook, ClosingTheWindowClosesTheWorkbook) {
    window->cbLogon->setChecked(false);
    window->Edit1->setText(corpusFile("calamine__date.xls"));
    click(window->btnRead);
    ASSERT_TRUE(window->ADC1->isConnected());
    // The window object has to outlive close(), because ADC1 is asked for its state afterwards; a
    // window deleted on closing would leave the next line reading freed memory.
    window->close();
    EXPECT_FALSE(window->ADC1->isConnected());
}

} // namespace
