/*
 * Opens, closes and fails to open a WorkbookConnection on workbooks from a shared corpus, driven
 * through Jet-style connection strings. Each test sets a connection string on the fixture's one
 * connection, calls open(), then checks the connection's state, its tables or the error thrown.
 * The string can be replaced only while the connection is closed, so tests that open several
 * workbooks close in between. Login prompting is off unless a test turns it on and supplies a
 * handler.
 */
#include "provider/WorkbookConnection.h"

#include "testsupport/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using provider::WorkbookConnection;

namespace {

// The default properties carry their own quotes because their value contains semicolons, which
// also separate the keys of the string. The text is inserted as given, so a caller that wants
// quotes must pass them.
QString connectionTo(const QString& file, const char* properties = "\"Excel 8.0;HDR=Yes;\"") {
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + file +
           QStringLiteral(";Extended Properties=") + QString::fromLatin1(properties);
}

class Connection : public testing::Test {
protected:
    void SetUp() override {
        corpus = testsupport::corpusDir();
        // Skipping in SetUp returns at once and keeps the test body from running, so no test sees
        // an empty corpus path.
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
    // The properties here are unquoted and end in a semicolon, and the file name has a space and
    // no folder; all of it must still parse.
    connection.setConnectionString(connectionTo(QStringLiteral("Week 1.xls"), "Excel 8.0;"));
    connection.open();
    // The current directory belongs to the whole process, so it is put back. Doing so before the
    // checks also means filePath() must give the scratch folder's path when that folder is no
    // longer current.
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
        // An empty optional stands for the user cancelling the prompt.
        return std::optional<provider::Credentials>{};
    });
    EXPECT_THROW(connection.open(), std::runtime_error);
    // One entry shows that a cancelled prompt is not repeated; the name is the one a connection
    // has when none was set.
    EXPECT_EQ(asked, QStringList{QStringLiteral("ADC1")});
    EXPECT_FALSE(connection.isConnected());
}

TEST_F(Connection, ClosingSignalsAndForgetsTheWorkbook) {
    connection.setConnectionString(connectionTo(corpusFile("calamine__date.xls")));
    connection.open();
    int closing = 0;
    QObject::connect(&connection, &WorkbookConnection::aboutToClose, [&] { ++closing; });
    connection.close();
    // Closing a closed connection does nothing: the count stays at 1.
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
    // A failed open leaves the connection closed, so its string can be replaced here.
    connection.setConnectionString(QString());
    EXPECT_THROW(connection.open(), std::runtime_error);
}

// Password= in the connection string opens an encrypted workbook (RC4 and XOR obfuscation here); a missing
// or wrong one fails naming the file and never showing what was typed.
TEST_F(Connection, PasswordKeyOpensEncryptedWorkbooks) {
    const struct {
        const char* file;
        const char* password;
        const char* firstCell;
    } cases[] = {
        {"phpspreadsheet__pwtest2.xls", "pwtest2", "test2"},
        {"sheetjs-testfiles__password_2002_40_xor.xls", "password", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = corpusFile(c.file);
        // With HDR=No the first sheet row is data, so rows[0] below holds the sheet's top cells.
        const QString base = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + file +
                             QStringLiteral(";Extended Properties=\"Excel 8.0;HDR=No;\"");
        connection.setConnectionString(base + QStringLiteral(";Password=") + QString::fromUtf8(c.password));
        ASSERT_NO_THROW(connection.open());
        const auto result =
            connection.execute(QStringLiteral("SELECT * FROM [%1]").arg(connection.tableNames().value(0)));
        ASSERT_FALSE(result.rows.empty());
        EXPECT_EQ(result.rows[0].value(0).toString(), QString::fromUtf8(c.firstCell));
        EXPECT_FALSE(connection.readOnlyReason().isEmpty()) << "an encrypted workbook is not written back";
        connection.close();

        // The empty entry adds no Password key at all, which covers the missing password.
        for (const QString& wrong : {QString(), QStringLiteral(";Password=Wr0ngPassw0rd")}) {
            connection.setConnectionString(base + wrong);
            try {
                connection.open();
                ADD_FAILURE() << "opened with " << wrong.toStdString();
            } catch (const std::exception& e) {
                const QString message = QString::fromUtf8(e.what());
                EXPECT_TRUE(message.contains(QFileInfo(file).fileName())) << e.what();
                // Looking for only the start of the wrong password also catches a message that
                // shows it cut short.
                EXPECT_FALSE(message.contains(QStringLiteral("Wr0ng"))) << e.what();
            }
            EXPECT_FALSE(connection.isConnected());
        }
    }
}

// What the user types at the login prompt goes before the string's password.
TEST_F(Connection, LoginPromptPasswordGoesBeforeTheStrings) {
    // The string's password is wrong on purpose: opening succeeds only if the handler's is used
    // instead.
    connection.setConnectionString(connectionTo(corpusFile("phpspreadsheet__pwtest2.xls")) +
                                   QStringLiteral(";Password=wrong"));
    connection.setLoginPrompt(true);
    connection.setLoginHandler([](const QString&) {
        return std::optional<provider::Credentials>({QString(), QStringLiteral("pwtest2")});
    });
    EXPECT_NO_THROW(connection.open());
    EXPECT_TRUE(connection.isConnected());
}

} // namespace
