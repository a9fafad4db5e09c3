/*
 * Exercises how a connection target is chosen, how the embedded SQLite catalog comes into being,
 * and what a failed open() says and leaves behind. No database server has to run: successful opens
 * go to files in a scratch folder, and failures come from unreachable hosts, a spoiled file or a
 * refused ODBC string. Tests that depend on the environment or the settings create a ScratchDir
 * first and an XdgHomes after it, so the environment is put back before the folder object is
 * destroyed. The transaction tests supply a fresh file target; their steps and expectations are in
 * the shared checks.
 */
#include "database/DatabaseConnection.h"

#include "database/DatabaseError.h"
#include "database/OdbcConnectionString.h"
#include "database/Schema.h"
#include "database/tests/PgTestDatabase.h"
#include "database/tests/RowCount.h"
#include "database/tests/TransactionChecks.h"
#include "testsupport/TestPaths.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlQuery>
#include <QStandardPaths>
#include <gtest/gtest.h>

using database::Backend;
using database::ConnectionTarget;
using database::DatabaseConnection;
using database::DatabaseError;
using database::DatabaseSettings;
using testsupport::rowCount;

namespace {

// Points the user's data and configuration folders at a scratch folder for one test.
class XdgHomes {
public:
    // The initialisers read the old values before the body overwrites them; the destructor puts
    // those back.
    explicit XdgHomes(const QString& root)
        : data_(qgetenv("XDG_DATA_HOME"))
        , config_(qgetenv("XDG_CONFIG_HOME"))
        , host_(qgetenv("QUILLET_DB_HOST")) {
        qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
        // A host left in the developer's shell would win over the settings and turn the SQLite
        // expectations into PostgreSQL ones.
        qunsetenv("QUILLET_DB_HOST");
    }
    ~XdgHomes() {
        restore("XDG_DATA_HOME", data_);
        restore("XDG_CONFIG_HOME", config_);
        restore("QUILLET_DB_HOST", host_);
    }

private:
    // An empty saved value counts as unset, so a variable that was set but empty comes back unset.
    static void restore(const char* name, const QByteArray& value) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    QByteArray data_, config_, host_;
};

} // namespace

TEST(DatabaseSettings, HostComesFromTheEnvironmentThenTheSharedSettings) {
    testsupport::ScratchDir scratch;
    XdgHomes homes(scratch.path());
    // This path is static to QSettings, outside what XdgHomes restores, so a test that stores a
    // host sets it again for its own folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       scratch.path() + QStringLiteral("/config"));

    // With neither source set the host is empty, and an empty host selects SQLite.
    EXPECT_EQ(DatabaseSettings::hostName(), QString());
    EXPECT_EQ(DatabaseSettings::target().backend(), Backend::Sqlite);
    EXPECT_EQ(DatabaseSettings::sqliteFilePath(),
              scratch.path() + QStringLiteral("/data/workbooks/Quillet.sqlite"));

    // The file is looked for straight after the call, so setHostName() must have written it by the
    // time it returns.
    DatabaseSettings::setHostName(QStringLiteral("db1.example"));
    EXPECT_TRUE(QFileInfo::exists(scratch.path() + QStringLiteral("/config/Workbooks/Workbooks.conf")));
    EXPECT_EQ(DatabaseSettings::hostName(), QStringLiteral("db1.example"));
    // The stored db1.example is still there; the environment value has to win over it.
    qputenv("QUILLET_DB_HOST", "/run/postgresql");
    EXPECT_EQ(DatabaseSettings::hostName(), QStringLiteral("/run/postgresql"));
    const ConnectionTarget target = DatabaseSettings::target();
    EXPECT_EQ(target.backend(), Backend::Postgres);
    EXPECT_EQ(target.catalog, QStringLiteral("Quillet"));
    EXPECT_EQ(target.describe(), QStringLiteral("database \u201CQuillet\u201D on host \u201C/run/postgresql\u201D"));
    // The variable goes first: while set, it would hide the emptied key and the last check would
    // see /run/postgresql.
    qunsetenv("QUILLET_DB_HOST");
    DatabaseSettings::setHostName(QString());
    EXPECT_EQ(DatabaseSettings::hostName(), QString());
}

TEST(DatabaseConnection, TheEmbeddedCatalogIsCreatedWithItsFolderOnFirstUse) {
    testsupport::ScratchDir scratch;
    XdgHomes homes(scratch.path());
    DatabaseConnection connection(DatabaseSettings::target(QStringLiteral("QuilletTest")));
    EXPECT_FALSE(connection.isConnected());
    connection.open();
    EXPECT_TRUE(connection.isConnected());
    EXPECT_TRUE(QFileInfo::exists(scratch.path() + QStringLiteral("/data/workbooks/QuilletTest.sqlite")));
    const int cars = rowCount(connection, QStringLiteral("Cars"));
    // rowCount() gives -1 when no row comes back, so the lower bound also catches a failed query.
    EXPECT_GE(cars, 6);
    EXPECT_LE(cars, 8);
    EXPECT_EQ(rowCount(connection, QStringLiteral("Sales_Analysis")), 0);

    // Not created twice: a second connection finds the tables and seeds nothing.
    QSqlQuery(connection.database()).exec(QStringLiteral("DELETE FROM Cars WHERE Life = 36"));
    // Counted after the delete instead of worked out, so the check holds however many rows
    // matched; seeding again in second.open() would push the count above it.
    const int left = rowCount(connection, QStringLiteral("Cars"));
    DatabaseConnection second(DatabaseSettings::target(QStringLiteral("QuilletTest")));
    second.open();
    EXPECT_EQ(rowCount(second, QStringLiteral("Cars")), left);
    // Qt registers connections by name, and adding a name again replaces the earlier connection,
    // so two live objects need different names.
    EXPECT_NE(connection.connectionName(), second.connectionName());
}

TEST(DatabaseConnection, AnUnreachableServerIsNamedInTheError) {
    // libpq takes a host starting with a slash as a socket folder, and names under .invalid are
    // reserved never to resolve, so neither leads to a server.
    for (const QString& host :
         {QStringLiteral("/nonexistent-socket-folder"), QStringLiteral("no-such-host.invalid")}) {
        DatabaseConnection connection(ConnectionTarget{host, QStringLiteral("Quillet"), {}});
        const QString expected =
            QStringLiteral("Cannot connect to the database \u201CQuillet\u201D on host \u201C%1\u201D: ").arg(host);
        try {
            connection.open();
            // ADD_FAILURE does not leave the test, so the state check below and the next host
            // still run.
            ADD_FAILURE() << "connected to nothing at " << host.toStdString();
        } catch (const DatabaseError& error) {
            EXPECT_TRUE(error.message().startsWith(expected)) << error.what();
            // The prefix alone would satisfy startsWith(); this asks for at least 11 characters
            // after it.
            EXPECT_GT(error.message().size(), expected.size() + 10)
                << "the driver's reason follows: " << error.what();
        }
        EXPECT_FALSE(connection.isConnected());
    }
}

// A server that cannot be reached is named with the setting that chose it and the way back to the embedded
// catalog; the driver's reason is libpq's words in one line, without Qt's "QPSQL: Unable to connect".
TEST(DatabaseConnection, AnUnreachableServerNamesTheSettingThatChoseIt) {
    testsupport::ScratchDir scratch;
    XdgHomes homes(scratch.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       scratch.path() + QStringLiteral("/config"));
    const QString host = QStringLiteral("/nonexistent-socket-folder");
    const QString catalog = scratch.path() + QStringLiteral("/data/workbooks/Quillet.sqlite");
    const QString settingsFile = scratch.path() + QStringLiteral("/config/Workbooks/Workbooks.conf");
    // chosenBy is the text expected after "which", and wayBack the start of the closing advice.
    struct Case {
        bool fromEnvironment;
        QString chosenBy;
        QString wayBack;
    };
    const Case cases[] = {
        {true, QStringLiteral("QUILLET_DB_HOST"), QStringLiteral("Unset QUILLET_DB_HOST")},
        {false, QStringLiteral("the settings key database/host in \u201C%1\u201D").arg(settingsFile),
         QStringLiteral("Remove the key database/host")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosenBy.toStdString());
        if (c.fromEnvironment) {
            qputenv("QUILLET_DB_HOST", host.toUtf8());
        } else {
            // The environment wins over the stored key, so the first case's variable must go
            // before the second can show the key being named.
            qunsetenv("QUILLET_DB_HOST");
            DatabaseSettings::setHostName(host);
        }
        // Built without a target and only after the host is set, so that it picks up this case's
        // source.
        DatabaseConnection connection;
        try {
            connection.open();
            ADD_FAILURE() << "connected to nothing";
        } catch (const DatabaseError& error) {
            // The pattern is anchored at both ends, so extra text before or after fails, and the
            // middle part excludes tabs and newlines. Host, source and catalog are escaped because
            // they can contain dots and other pattern characters; wayBack is plain words and goes
            // in as it is. %1 serves twice, as the host and as the folder of the socket file. The
            // multi-argument arg() fills the places in one pass, so a percent sign in a path is
            // not taken for a place.
            const QRegularExpression whole(
                QStringLiteral("^Cannot connect to the database \u201CQuillet\u201D on host \u201C%1\u201D, which %2 names: "
                               "connection to server on socket \"%1/[^\"]+\" failed: No such file or "
                               "directory\\. [^\t\n]+\\? %3 to use the embedded catalog \u201C%4\u201D instead\\.$")
                    .arg(QRegularExpression::escape(host), QRegularExpression::escape(c.chosenBy), c.wayBack,
                         QRegularExpression::escape(catalog)));
            EXPECT_TRUE(whole.match(error.message()).hasMatch()) << error.what();
        }
    }
    DatabaseSettings::setHostName(QString());
}

TEST(DatabaseConnection, WhileAWindowIsBuiltAFailureGoesToTheCallback) {
    DatabaseConnection down(
        ConnectionTarget{QStringLiteral("/nonexistent-socket-folder"), QStringLiteral("Quillet"), {}});
    QStringList shown;
    EXPECT_FALSE(
        database::connectWhileBuilding(down, [&shown](const QString& message) { shown << message; }));
    // Stops here if nothing was shown, since the next line reads the first entry.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("/nonexistent-socket-folder"))) << shown[0].toStdString();
    EXPECT_FALSE(down.isConnected());
    EXPECT_THROW(down.open(), DatabaseError) << "a later use tries again and fails again";

    testsupport::ScratchDir scratch;
    // No host but a file path makes this an SQLite target at that path.
    DatabaseConnection up(
        ConnectionTarget{{}, QStringLiteral("Quillet"), scratch.file(QStringLiteral("q.sqlite"))});
    EXPECT_TRUE(database::connectWhileBuilding(up, [&shown](const QString& message) { shown << message; }));
    // Still the one message from the failed attempt: success must not call the callback.
    EXPECT_EQ(shown.size(), 1);
    EXPECT_TRUE(up.isConnected());
}

TEST(DatabaseConnection, AFileThatIsNotADatabaseIsRefusedClearly) {
    testsupport::ScratchDir scratch;
    const QString path = scratch.file(QStringLiteral("broken.sqlite"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // SQLite takes an empty file as a new database and does not read the header until a statement
    // needs it. The file therefore has content, and open() has to go as far as reading it to
    // notice.
    file.write(QByteArray(4096, 'x'));
    file.close();
    DatabaseConnection connection(ConnectionTarget{{}, QStringLiteral("Quillet"), path});
    try {
        connection.open();
        FAIL() << "opened a file of x";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.message().contains(path)) << error.what();
    }
    EXPECT_FALSE(connection.isConnected());
}

TEST(DatabaseConnection, AMissingTableIsAddedBesideAnExistingOne) {
    testsupport::ScratchDir scratch;
    const QString path = scratch.file(QStringLiteral("partial.sqlite"));
    {
        // The block ends the first connection before the second opens; the query, declared later,
        // is destroyed before its connection.
        DatabaseConnection first(ConnectionTarget{{}, QStringLiteral("Quillet"), path});
        first.open();
        QSqlQuery query(first.database());
        // This row marks the old table: it would be gone if open() recreated Sales_Analysis along
        // with Cars.
        ASSERT_TRUE(
            query.exec(QStringLiteral("INSERT INTO Sales_Analysis (Staff_Name) VALUES ('kept.xls')")));
        ASSERT_TRUE(query.exec(QStringLiteral("DROP TABLE Cars")));
    }
    DatabaseConnection second(ConnectionTarget{{}, QStringLiteral("Quillet"), path});
    second.open();
    EXPECT_EQ(rowCount(second, QStringLiteral("Sales_Analysis")), 1);
    // Cars was dropped whole, so 6 or more rows show that it was both created and seeded again.
    EXPECT_GE(rowCount(second, QStringLiteral("Cars")), 6);
}

TEST(Transaction, CommitKeepsTheWorkAndAnUnfinishedUnitIsTakenBack) {
    testsupport::ScratchDir scratch;
    // The check opens the target twice and compares what each connection sees, so it needs a file
    // that both can reach.
    testsupport::checkTopLevelUnits(
        ConnectionTarget{{}, QStringLiteral("Quillet"), scratch.file(QStringLiteral("q.sqlite"))});
}

TEST(Transaction, AnInnerUnitIsASavepointOfTheOuterOne) {
    testsupport::ScratchDir scratch;
    // The expected lists name every row, so Sales_Analysis must start empty; a fresh file gives
    // that.
    testsupport::checkNestedUnits(
        ConnectionTarget{{}, QStringLiteral("Quillet"), scratch.file(QStringLiteral("q.sqlite"))});
}

// ODBC connection strings as the driver manager reads them: braces keep a value whole, keys in any case.
TEST(OdbcConnectionString, KeysValuesAndTheDriverThatServesThem) {
    struct Case {
        QString text;
        QString driver, server;
        bool mariaDb, dataSourceName, password;
    };
    // In the second text a semicolon inside braces must not end the driver name, and a MySQL
    // driver counts as MariaDB. In the fourth, Servername is a different key from Server, so the
    // server is empty. The last has no key at all and is taken as a data source name.
    const Case cases[] = {
        {QStringLiteral("Driver=MariaDB Unicode;Server=127.0.0.1;Database=Quillet"), QStringLiteral("MariaDB Unicode"),
         QStringLiteral("127.0.0.1"), true, false, false},
        {QStringLiteral("DRIVER={MySQL ODBC 8.0; Unicode};SERVER=db1;"), QStringLiteral("MySQL ODBC 8.0; Unicode"),
         QStringLiteral("db1"), true, false, false},
        {QStringLiteral("Driver=FreeTDS;Server=host;Port=1433;Database=Quillet;PWD={se;cret}"),
         QStringLiteral("FreeTDS"), QStringLiteral("host"), false, false, true},
        {QStringLiteral("Driver=PostgreSQL Unicode;Servername=h;Password=x"), QStringLiteral("PostgreSQL Unicode"), {},
         false, false, true},
        {QStringLiteral("QuilletDSN"), {}, {}, false, true, false},
    };
    for (const Case& c : cases) {
        const database::OdbcConnectionString keys(c.text);
        // The lower-case key has to find both Driver= and DRIVER=.
        EXPECT_EQ(keys.value(QStringLiteral("driver")), c.driver) << c.text.toStdString();
        EXPECT_EQ(keys.value(QStringLiteral("Server")), c.server) << c.text.toStdString();
        EXPECT_EQ(keys.namesMariaDbDriver(), c.mariaDb) << c.text.toStdString();
        EXPECT_EQ(keys.isDataSourceName(), c.dataSourceName) << c.text.toStdString();
        EXPECT_EQ(keys.holdsPassword(), c.password) << c.text.toStdString();
    }
}

// A password in the setting is refused before any driver sees it, and the message never shows it.
TEST(DatabaseConnection, AnOdbcStringWithAPasswordIsRefusedWithoutShowingIt) {
    // The key is spelled in two ways, yet the message is expected to say PWD= for both.
    for (const QString& text : {QStringLiteral("Driver=FreeTDS;Server=host;Database=Quillet;PWD=hunter2"),
                                QStringLiteral("Driver=MariaDB Unicode;Server=h;Database=Quillet;password=hunter2")}) {
        DatabaseConnection connection(ConnectionTarget{{}, QStringLiteral("Quillet"), {}, text});
        try {
            connection.open();
            FAIL() << "a password was taken";
        } catch (const DatabaseError& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("holds a password (PWD=)"))) << error.what();
            EXPECT_TRUE(error.message().contains(QStringLiteral("QUILLET_DB_ODBC"))) << error.what();
            EXPECT_FALSE(error.message().contains(QStringLiteral("hunter2"))) << error.what();
        }
        EXPECT_FALSE(connection.isConnected());
    }
}
