#include "database/DatabaseConnection.h"

#include "database/DatabaseError.h"
#include "database/DriverReason.h"
#include "database/Schema.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace database {

namespace {

QString nextConnectionName() {
    static QAtomicInteger<quint64> counter;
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
    return QSqlDatabase::database(connectionName_, false);
}

bool DatabaseConnection::isConnected() const {
    return QSqlDatabase::contains(connectionName_) && database().isOpen();
}

void DatabaseConnection::open() {
    if (isConnected())
        return;
    const QString where = target_.describe();
    const bool sqlite = backend() == Backend::Sqlite;
    const QString driver = sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
    if (!QSqlDatabase::isDriverAvailable(driver))
        throw DatabaseError(QStringLiteral("Cannot connect to the %1: the Qt SQL driver %2 is not installed")
                                .arg(where, driver));
    QSqlDatabase db = QSqlDatabase::contains(connectionName_)
                          ? database()
                          : QSqlDatabase::addDatabase(driver, connectionName_);
    if (sqlite) {
        const QString folder = QFileInfo(target_.sqliteFile).absolutePath();
        if (!QDir().mkpath(folder))
            throw DatabaseError(
                QStringLiteral("Cannot create the folder '%1' for the %2").arg(folder, where));
        db.setDatabaseName(target_.sqliteFile);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    } else {
        // No user name and no password: libpq takes the operating-system user, PGUSER, PGPORT and ~/.pgpass.
        db.setHostName(target_.host);
        db.setDatabaseName(target_.catalog);
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    }
    if (!db.open()) {
        const QString reason = driverReason(db, db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName_);
        if (sqlite || target_.hostSetting.isEmpty())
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
        if (sqlite)
            QSqlQuery(db).exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
        // The server's notices and warnings ("there is no transaction in progress" after a failure) would
        // reach the terminal through libpq ahead of the error that matters; errors still come as errors.
        else
            QSqlQuery(db).exec(QStringLiteral("SET client_min_messages = error"));
        ensureSchema(db, backend(), where);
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
