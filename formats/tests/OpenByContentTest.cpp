// Which reader runs is decided by a file's first bytes, never by its name; formats we recognise but do not
// read are refused by name.
// (Open XML workbooks saved with a password are read: provider/tests/EncryptedOpenXmlTest.cpp.)

#include "book/Workbook.h"
#include "formats/Open.h"
#include "testsupport/TestPaths.h"
#include "testsupport/ToolRun.h"
#include "xls/writer/CompoundWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

namespace {

// The assertion sits in a void helper, so a failing script records a fatal failure but leaves only
// this helper; the calling test runs on.
void runFixtures(const QStringList& args) {
    const QString script = qEnvironmentVariable("WB_SOURCE_DIR") + QStringLiteral("/xlsx/tests/fixtures.py");
    const auto run = testsupport::runTool(QStringLiteral("/usr/bin/python3"), QStringList{script} + args);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
}

// A compound file holding only an "EncryptionInfo" stream, as an Open XML workbook saved with a password is.
void writeEncryptedPackage(const QString& path) {
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    ASSERT_TRUE(file);
    xls::writer::StreamPieces pieces;
    // These eight bytes are all the file holds and no package stream goes with them, so a reader
    // that recognises the encryption stops at the missing EncryptedPackage, which is the message
    // the refusal test looks for.
    pieces.own({4, 0, 4, 0, 0x40, 0, 0, 0});
    xls::writer::writeCompoundFile(file, path, QStringLiteral("EncryptionInfo"), pieces);
    std::fclose(file);
}

TEST(OpenByContent, PicksTheReaderFromTheFirstBytesNotTheName) {
    const QString corpus = testsupport::corpusDir();
    if (corpus.isEmpty())
        GTEST_SKIP() << "no corpus beside the tree";
    testsupport::ScratchDir dir;
    // An Open XML workbook named .xls, and an .xls named .xlsx.
    const QString xlsxNamedXls = dir.file(QStringLiteral("Week1.xls"));
    runFixtures({QStringLiteral("make"), QStringLiteral("mixed"), xlsxNamedXls});
    const QString xlsNamedXlsx = dir.file(QStringLiteral("Week2.xlsx"));
    ASSERT_TRUE(QFile::copy(QDir(corpus).filePath(QStringLiteral("calamine__date.xls")), xlsNamedXlsx));

    const auto openXml = formats::open(xlsxNamedXls);
    // Week1.xls must report Xlsx: the extension says one format, the contents the other, and the
    // contents win.
    EXPECT_EQ(openXml->format(), book::Format::Xlsx);
    EXPECT_EQ(openXml->sheet(0).cell(1, 0).text(), QStringLiteral("Ann"));
    // The name is passed in again here: an extension that disagrees with the contents must not
    // make the workbook read-only.
    EXPECT_TRUE(openXml->readOnlyReason(QStringLiteral("Week1.xls")).isEmpty());
    EXPECT_FALSE(openXml->contentStamp().isEmpty());
    const auto biff = formats::open(xlsNamedXlsx);
    EXPECT_EQ(biff->format(), book::Format::Xls);
    EXPECT_TRUE(biff->readOnlyReason(QStringLiteral("Week2.xlsx")).isEmpty());
    EXPECT_FALSE(biff->contentStamp().isEmpty());
}

TEST(OpenByContent, RefusesFormatsItDoesNotReadByName) {
    testsupport::ScratchDir dir;
    const QString encrypted = dir.file(QStringLiteral("Secret.xlsx"));
    writeEncryptedPackage(encrypted);
    const QString ods = dir.file(QStringLiteral("Book.xlsx"));
    runFixtures({QStringLiteral("make"), QStringLiteral("ods"), ods});
    const QString xlsb = dir.file(QStringLiteral("Binary.xls"));
    runFixtures({QStringLiteral("make"), QStringLiteral("xlsb"), xlsb});
    const QString fifo = dir.file(QStringLiteral("Pipe.xlsx"));
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so
    // the refusal has to come before such an open or the test would hang.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    struct Case {
        QString path;
        QString messagePart;
    };
    const Case cases[] = {
        {encrypted, QStringLiteral("its stream EncryptedPackage is missing")},
        {ods, QStringLiteral("OpenDocument spreadsheet (.ods)")},
        {xlsb, QStringLiteral("Excel binary workbook (.xlsb)")},
        {fifo, QStringLiteral("only regular files are read")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            formats::open(c.path);
            // Reached only when open returns; the failure is non-fatal, so the remaining cases
            // still run. An exception not derived from book::Error leaves the loop and fails the
            // test.
            ADD_FAILURE() << "opened";
        } catch (const book::Error& e) {
            EXPECT_TRUE(e.message().contains(c.messagePart)) << e.what();
            // The message has to carry the file's own name beside the reason, for example
            // Pipe.xlsx with the text about regular files.
            EXPECT_TRUE(e.message().contains(QFileInfo(c.path).fileName())) << e.what();
        }
    }
}

} // namespace
