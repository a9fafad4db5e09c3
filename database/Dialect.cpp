/*
 * Finds out which SQL dialect an ODBC server speaks and words the savepoint statements for each
 * dialect. Detection takes the driver's own server type first, then falls back on version queries,
 * and throws DatabaseError when no answer matches. The savepoint functions only build text;
 * Transaction runs what they return and skips an empty statement.
 */
#include "database/Dialect.h"

#include "database/DatabaseError.h"

#include <QSqlDriver>
#include <QSqlQuery>

namespace database {

QString dialectName(Dialect dialect) {
    switch (dialect) {
    case Dialect::Sqlite:
        return QStringLiteral("SQLite");
    case Dialect::Postgres:
        return QStringLiteral("PostgreSQL");
    case Dialect::MariaDb:
        return QStringLiteral("MariaDB/MySQL");
    case Dialect::SqlServer:
        return QStringLiteral("SQL Server");
    }
    return {};
}

namespace {

// A failed query and an empty result both give an empty string, so a probe the server does not
// understand counts as no match and the next one is tried.
QString firstValue(QSqlDatabase& db, const QString& sql) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(sql) || !query.next())
        return {};
    return query.value(0).toString();
}

} // namespace

Dialect detectOdbcDialect(QSqlDatabase& db, const QString& where) {
    switch (db.driver()->dbmsType()) {
    case QSqlDriver::MSSqlServer:
        return Dialect::SqlServer;
    case QSqlDriver::PostgreSQL:
        return Dialect::Postgres;
    case QSqlDriver::MySqlServer:
        return Dialect::MariaDb;
    default:
        break;
    }
    // Qt's driver knows some servers by their ODBC name only; the others tell their version.
    const QString version = firstValue(db, QStringLiteral("SELECT @@version"));
    if (version.contains(QStringLiteral("Microsoft SQL Server"), Qt::CaseInsensitive))
        return Dialect::SqlServer;
    // MySQL's @@version is a bare number such as 8.0.36, so its name has to come from
    // @@version_comment, which is asked for only when the first text does not match.
    if (version.contains(QStringLiteral("MariaDB"), Qt::CaseInsensitive) ||
        firstValue(db, QStringLiteral("SELECT @@version_comment")).contains(QStringLiteral("MySQL")))
        return Dialect::MariaDb;
    // PostgreSQL has no @@ variables: the probes above fail there and leave version empty.
    if (firstValue(db, QStringLiteral("SELECT version()")).startsWith(QStringLiteral("PostgreSQL")))
        return Dialect::Postgres;
    throw DatabaseError(QStringLiteral("The %1 is a server of a kind the catalog does not support (%2); use "
                                       "MariaDB or MySQL, SQL Server or PostgreSQL")
                            .arg(where, version.isEmpty() ? QStringLiteral("it does not say which") : version));
}

// The name goes in unquoted, so it must be a plain identifier; Transaction passes unit_1 for the
// first nested unit.
QString savepointSql(Dialect dialect, const QString& name) {
    return dialect == Dialect::SqlServer ? QStringLiteral("SAVE TRANSACTION ") + name
                                         : QStringLiteral("SAVEPOINT ") + name;
}

QString rollbackToSavepointSql(Dialect dialect, const QString& name) {
    return dialect == Dialect::SqlServer ? QStringLiteral("ROLLBACK TRANSACTION ") + name
                                         : QStringLiteral("ROLLBACK TO SAVEPOINT ") + name;
}

QString releaseSavepointSql(Dialect dialect, const QString& name) {
    return dialect == Dialect::SqlServer ? QString() : QStringLiteral("RELEASE SAVEPOINT ") + name;
}

} // namespace database
