/*
 * Gives each test its own shown main window, with helpers that build corpus paths, read the
 * message panel and click buttons through real mouse events.
 */
#pragma once
// The real window, offscreen, on the shared corpus of real workbooks; skipped when the corpus is not there.

#include "quillet/ADO_1.h"
#include "testsupport/ScriptedDialogs.h"
#include "testsupport/TestPaths.h"
#include "widgets/PanelStatusBar.h"

#include <QDir>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace quillettest {

class CorpusWindowTest : public testing::Test {
protected:
    void SetUp() override {
        corpus = testsupport::corpusDir();
        // The skip returns from SetUp at once, so window stays null; gtest then leaves the test
        // body out.
        if (corpus.isEmpty())
            GTEST_SKIP() << "the shared workbook corpus is not beside the tree";
        window = std::make_unique<quillet::TfrmConnectingToExcelwithADO>();
        window->show();
    }
    QString corpusFile(const char* name) const { return QDir(corpus).filePath(QString::fromLatin1(name)); }
    QString statusText() const { return window->StatusBar1->panelText(1); }
    static void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Members are destroyed in reverse order: declared before window, this one still stands while
    // the window is torn down.
    testsupport::ScriptedDialogs dialogs;
    QString corpus;
    std::unique_ptr<quillet::TfrmConnectingToExcelwithADO> window;
};

} // namespace quillettest
