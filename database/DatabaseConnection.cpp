#include "database/DatabaseConnection.h"

#include "database/DatabaseError.h"
#include "database/OdbcConnectionString.h"
#include "database/DriverReason.h"
#include "database/Schema.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace database {

namespace {

struct ClientOptions {
    QString user, password;
};

// The [client] group of the MariaDB/MySQL client's own option file, ~/.my.cnf (values may be quoted).
ClientOptions clientOptionFile() {
    ClientOptions found;
    QFile file(QDir::homePath() + QStringLiteral("/.my.cnf"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return found;
    bool inClient = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inClient = line.compare(QStringLiteral("[client]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inClient || equals < 0 || line.startsWith(u'#') || line.startsWith(u';'))
            continue;
        const QString key = line.left(equals).trimmed().toLower();
        QString value = line.mid(equals + 1).trimmed();
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        if (key == u"user")
            found.user = value;
        else if (key == u"password")
            found.password = value;
    }
    return found;
}

// The keys of MariaDB's ODBC driver, for Qt's MySQL driver; the password comes from the client's option files
// (~/.my.cnf, group [client]) as for the server's own tools.
void configureMariaDb(QSqlDatabase& db, const OdbcConnectionString& keys) {
    const auto first = [&keys](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (keys.has(QString::fromLatin1(name)))
                return keys.value(QString::fromLatin1(name));
        return QString();
    };
    db.setHostName(first({"server", "host"}));
    db.setDatabaseName(first({"database", "db"}));
    db.setUserName(first({"uid", "user"}));
    bool portOk = false;
    const int port = first({"port"}).toInt(&portOk);
    if (portOk)
        db.setPort(port);
    // Qt's driver reads no option file: the [client] group of ~/.my.cnf is read here, its password handed to
    // the driver in memory and never kept.
    const ClientOptions client = clientOptionFile();
    if (db.userName().isEmpty())
        db.setUserName(client.user);
    db.setPassword(client.password);
    // CLIENT_FOUND_ROWS: an UPDATE counts the rows it matched, as the other servers do, not only those it changed.
    QStringList options{QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10"), QStringLiteral("MYSQL_OPT_RECONNECT=0"),
                        QStringLiteral("CLIENT_FOUND_ROWS=1")};
    if (const QString socket = first({"socket"}); !socket.isEmpty())
        options << QStringLiteral("UNIX_SOCKET=") + socket;
    db.setConnectOptions(options.join(u';'));
}

QString nextConnectionName() {
    static QAtomicInteger<quint64> counter;
    // fetchAndAddRelaxed gives the value before the addition, so the first name ends in 1. Names
    // must not repeat, because Qt replaces a connection when its name is registered again.
    return QStringLiteral("workbooks-catalog-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

} // namespace

DatabaseConnection::DatabaseConnection(ConnectionTarget target)
    : target_(std::move(target))
    , connectionName_(nextConnectionName()) {}

DatabaseConnection::~DatabaseConnection() {
    close();
    if (QSqlDatabase::contains(connectionName_))
        QSqlDatabase::removeDatabase(connectionName_);
}

QSqlDatabase DatabaseConnection::database() const {
    // The false keeps Qt from opening a closed connection here, which would skip the schema step
    // in open().
    return QSqlDatabase::database(connectionName_, false);
}

bool DatabaseConnection::isConnected() const {
    return QSqlDatabase::contains(connectionName_) && database().isOpen();
}

QSqlDatabase addServerDatabase(const ConnectionTarget& target, const QString& connectionName) {
    const QString where = target.describe();
    const Backend kind = target.backend();
    if (kind == Backend::Odbc || kind == Backend::MariaDb) {
        if (OdbcConnectionString(target.odbc).holdsPassword())
            // The message names the key only: the string holds a secret.
            throw DatabaseError(QStringLiteral(
                "The ODBC connection string of the catalog (QUILLET_DB_ODBC or the settings key database/odbc) "
                "holds a password (PWD=); the programs never store or show one. Keep it in the driver's own "
                "configuration (odbc.ini or the data source; ~/.my.cnf for MariaDB and MySQL) or use the "
                "server's integrated security"));
    }
    const QString driver = kind == Backend::Sqlite   ? QStringLiteral("QSQLITE")
                           : kind == Backend::Odbc    ? QStringLiteral("QODBC")
                           : kind == Backend::MariaDb ? QStringLiteral("QMYSQL")
                                                      : QStringLiteral("QPSQL");
    if (!QSqlDatabase::isDriverAvailable(driver))
        throw DatabaseError(QStringLiteral("Cannot connect to the %1: the Qt SQL driver %2 is not installed")
                                .arg(where, driver));
    QSqlDatabase db = QSqlDatabase::contains(connectionName) ? QSqlDatabase::database(connectionName, false)
                                                             : QSqlDatabase::addDatabase(driver, connectionName);
    switch (kind) {
    case Backend::Sqlite: {
        const QString folder = QFileInfo(target.sqliteFile).absolutePath();
        if (!QDir().mkpath(folder))
            throw DatabaseError(
                QStringLiteral("Cannot create the folder \u201C%1\u201D for the %2").arg(folder, where));
        db.setDatabaseName(target.sqliteFile);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        break;
    }
    case Backend::Odbc:
        // A data source name or a driver connection string, as the driver manager takes it.
        db.setDatabaseName(target.odbc);
        db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=10"));
        break;
    case Backend::MariaDb:
        configureMariaDb(db, OdbcConnectionString(target.odbc));
        break;
    case Backend::Postgres:
        // No user name and no password: libpq takes the operating-system user, PGUSER, PGPORT and ~/.pgpass.
        db.setHostName(target.host);
        db.setDatabaseName(target.catalog);
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
        break;
    }
    return db;
}

void DatabaseConnection::open() {
    if (isConnected())
        return;
    const QString where = target_.describe();
    const Backend kind = backend();
    QSqlDatabase db = addServerDatabase(target_, connectionName_);
    if (!db.open()) {
        const QString reason = driverReason(db, db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName_);
        if (kind == Backend::Sqlite || target_.hostSetting.isEmpty())
            throw DatabaseError(QStringLiteral("Cannot connect to the %1: %2").arg(where, reason));
        // Say which setting chose the server, and the way back to the catalog that needs none.
        QString message =
            QStringLiteral("Cannot connect to the %1%2: %3").arg(where, target_.hostOrigin(), reason);
        if (!QStringLiteral(".?!").contains(message.back()))
            message += u'.';
        throw DatabaseError(message + u' ' + target_.withoutHost());
    }
    try {
        // A batch of many rows a statement keeps each statement's undo records: in memory they cost nothing,
        // in a temporary file a write for every page.
        if (kind == Backend::Sqlite)
            QSqlQuery(db).exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
        dialect_ = kind == Backend::Sqlite    ? Dialect::Sqlite
                   : kind == Backend::Odbc    ? detectOdbcDialect(db, where)
                   : kind == Backend::MariaDb ? Dialect::MariaDb
                                              : Dialect::Postgres;
        if (kind == Backend::Odbc && dialect_ == Dialect::MariaDb)
            throw DatabaseError(QStringLiteral(
                "The %1 is a MariaDB or MySQL server, whose ODBC driver corrupts the texts Qt's ODBC driver "
                "sends; name it by a driver connection string (Driver=MariaDB Unicode;Server=…;Database=…), "
                "which the programs serve through Qt's own MySQL driver")
                                    .arg(where));
        if (dialect_ == Dialect::MariaDb) {
            // A text too long for its column, or a number out of its range, is an error, never cut to fit.
            QSqlQuery mode(db);
            if (!mode.exec(QStringLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, ',STRICT_ALL_TABLES')")))
                throw DatabaseError(QStringLiteral("Cannot set the SQL mode on the %1: %2")
                                        .arg(where, mode.lastError().text().trimmed()));
        }
        // The server's notices and warnings ("there is no transaction in progress" after a failure) would
        // reach the terminal through libpq ahead of the error that matters; errors still come as errors.
        if (dialect_ == Dialect::Postgres)
            QSqlQuery(db).exec(QStringLiteral("SET client_min_messages = error"));
        ensureSchema(db, dialect_, where);
    } catch (...) {
        db.close();
        throw;
    }
}

void DatabaseConnection::close() {
    if (QSqlDatabase::contains(connectionName_)) {
        QSqlDatabase db = database();
        if (db.isOpen()) {
            // The server drops the open units with the connection.
            transactionDepth_ = 0;
            // Units compare this number with the one they began under. Without the change, an old
            // unit would lower the depth just reset from 0 to -1.
            ++session_;
        }
        db.close();
    }
}

void DatabaseConnection::settleRollback() {
    if (backend() != Backend::Sqlite || !isConnected())
        return;
    const QString journal = target_.sqliteFile + QStringLiteral("-journal");
    // A read finds a hot journal and plays it back (overwriting pages and truncating needs no new space).
    QSqlQuery(database()).exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    if (!QFileInfo::exists(journal))
        return;
    close();
    try {
        open(); // a new connection plays back what the old one left
    } catch (...) {
        // The journal then stays; SQLite still plays it back whenever the file is next opened beside it.
    }
}

bool DatabaseConnection::answers() const {
    if (!isConnected())
        return false;
    QSqlQuery probe(database());
    return probe.exec(QStringLiteral("SELECT 1"));
}

void DatabaseConnection::setConnected(bool connected) {
    if (connected)
        open();
    else
        close();
}

bool connectWhileBuilding(DatabaseConnection& connection,
                          const std::function<void(const QString&)>& onError) {
    try {
        connection.setConnected(true);
        return true;
    } catch (const std::exception& error) {
        connection.close();
        if (onError)
            onError(QString::fromUtf8(error.what()));
        return false;
    }
}

} // namespace database
