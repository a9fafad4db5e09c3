#include "provider/WorkbookConnection.h"
#include "testsupport/TestPaths.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using provider::WorkbookConnection;

namespace {

QString connectionTo(const QString& file, const char* properties = "\"Excel 8.0;HDR=Yes;\"") {
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + file +
           QStringLiteral(";Extended Properties=") + QString::fromLatin1(properties);
}

class Connection : public testing::Test {
protected:
    void SetUp() override {
        corpus = testsupport::corpusDir();
        if (corpus.isEmpty())
            GTEST_SKIP() << "the shared workbook corpus is not beside the tree";
        connection.setLoginPrompt(false);
    }
    QString corpusFile(const char* name) const { return QDir(corpus).filePath(QString::fromLatin1(name)); }

    QString corpus;
    WorkbookConnection connection;
};

TEST_F(Connection, BareNameOpensAgainstTheCurrentDirectory) {
    testsupport::ScratchDir scratch;
    ASSERT_TRUE(QFile::copy(corpusFile("calamine__date.xls"), scratch.file(QStringLiteral("Week 1.xls"))));
    const QString before = QDir::currentPath();
    QDir::setCurrent(scratch.path());
    connection.setConnectionString(connectionTo(QStringLiteral("Week 1.xls"), "Excel 8.0;"));
    connection.open();
    QDir::setCurrent(before);

    EXPECT_TRUE(connection.isConnected());
    EXPECT_EQ(connection.filePath(), scratch.file(QStringLiteral("Week 1.xls")));
    EXPECT_EQ(connection.tableNames(), QStringList{QStringLiteral("Sheet1$")});
}

TEST_F(Connection, LoginPromptAsksUnderTheConnectionNameAndCancelFails) {
    connection.setConnectionString(connectionTo(corpusFile("calamine__date.xls")));
    connection.setLoginPrompt(true);
    QStringList asked;
    connection.setLoginHandler([&](const QString& name) {
        asked << name;
        return std::optional<provider::Credentials>{};
    });
    EXPECT_THROW(connection.open(), std::runtime_error);
    EXPECT_EQ(asked, QStringList{QStringLiteral("ADC1")});
    EXPECT_FALSE(connection.isConnected());
}

TEST_F(Connection, ClosingSignalsAndForgetsTheWorkbook) {
    connection.setConnectionString(connectionTo(corpusFile("calamine__date.xls")));
    connection.open();
    int closing = 0;
    QObject::connect(&connection, &WorkbookConnection::aboutToClose, [&] { ++closing; });
    connection.close();
    connection.close();
    EXPECT_EQ(closing, 1);
    EXPECT_THROW(connection.tableNames(), std::runtime_error);
    EXPECT_NO_THROW(connection.setConnectionString(QString())) << "refused only while open";
}

TEST_F(Connection, MissingFileAndEmptyStringAreClearErrors) {
    connection.setConnectionString(connectionTo(corpusFile("absent.xls")));
    try {
        connection.open();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("absent.xls"), std::string::npos) << e.what();
    }
    connection.setConnectionString(QString());
    EXPECT_THROW(connection.open(), std::runtime_error);
}

} // namespace
