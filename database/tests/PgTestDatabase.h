#pragma once
// A database of its own for one test on the server the run is pointed at, dropped again at the end: PostgreSQL
// on QUILLET_TEST_PG_HOST, or, when QUILLET_TEST_SERVER says "mariadb" or "postgres-odbc", the server whose
// connection string (without a database) scripts/test.sh exported as QUILLET_TEST_ODBC_MARIADB or
// QUILLET_TEST_ODBC_POSTGRES. Without them the tests skip.

#include "database/DatabaseConnection.h"
#include "database/DatabaseSettings.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace testsupport {

class PgTestDatabase {
public:
    PgTestDatabase() {
        const QString server = qEnvironmentVariable("QUILLET_TEST_SERVER");
        if (server == u"mariadb")
            odbc_ = qEnvironmentVariable("QUILLET_TEST_ODBC_MARIADB");
        else if (server == u"postgres-odbc")
            odbc_ = qEnvironmentVariable("QUILLET_TEST_ODBC_POSTGRES");
        else
            host_ = qEnvironmentVariable("QUILLET_TEST_PG_HOST");
        if (!configured())
            return;
        static int counter = 0;
        name_ = QStringLiteral("quillet_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        error_ = admin(QStringLiteral("CREATE DATABASE %1").arg(name_));
    }
    ~PgTestDatabase() {
        if (configured())
            admin(mariaDb() ? QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name_)
                            : QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_));
    }
    PgTestDatabase(const PgTestDatabase&) = delete;
    PgTestDatabase& operator=(const PgTestDatabase&) = delete;

    bool configured() const { return !host_.isEmpty() || !odbc_.isEmpty(); }
    const QString& error() const { return error_; }
    database::ConnectionTarget target() const { return targetFor(name_); }
    // The server of this run with another catalog, which may not exist.
    database::ConnectionTarget targetFor(const QString& catalog) const {
        if (odbc_.isEmpty())
            return {host_, catalog, {}};
        return {{}, catalog, {}, odbc_ + QStringLiteral(";Database=") + catalog};
    }
    // The same server with a catalog of a fixed name (the programs' "Quillet"), created when missing and kept.
    database::ConnectionTarget sharedCatalog(const QString& catalog) {
        admin(mariaDb() ? QStringLiteral("CREATE DATABASE IF NOT EXISTS %1").arg(catalog)
                        : QStringLiteral("CREATE DATABASE \"%1\"").arg(catalog)); // fails when it exists
        return targetFor(catalog);
    }
    // The environment variable and value that point the programs at a catalog of this server.
    std::pair<const char*, QString> settingFor(const database::ConnectionTarget& target) const {
        return odbc_.isEmpty() ? std::pair{"QUILLET_DB_HOST", target.host} : std::pair{"QUILLET_DB_ODBC", target.odbc};
    }

    // Runs one statement on the test database through a connection of its own.
    QString run(const QString& sql) const { return exec(target(), sql); }

private:
    bool mariaDb() const { return !odbc_.isEmpty() && qEnvironmentVariable("QUILLET_TEST_SERVER") == u"mariadb"; }

    QString admin(const QString& sql) const {
        if (odbc_.isEmpty())
            return exec({host_, QStringLiteral("postgres"), {}}, sql);
        return exec({{}, {}, {}, mariaDb() ? odbc_ : odbc_ + QStringLiteral(";Database=postgres")}, sql);
    }

    static QString exec(const database::ConnectionTarget& target, const QString& sql) {
        const QString connection = QStringLiteral("server-test-admin");
        QString failure;
        {
            QSqlDatabase db = database::addServerDatabase(target, connection);
            if (!db.open()) {
                failure = db.lastError().text();
            } else {
                QSqlQuery query(db);
                if (!query.exec(sql))
                    failure = query.lastError().text();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
        return failure;
    }

    QString host_;
    QString odbc_;
    QString name_;
    QString error_;
};

} // namespace testsupport

// Skips the test when no server is configured; fails it when the server refuses a database.
#define WB_REQUIRE_PG(pg)                                                                                    \
    do {                                                                                                     \
        if (!(pg).configured())                                                                              \
            GTEST_SKIP() << "no catalog server for this run (QUILLET_TEST_PG_HOST, or QUILLET_TEST_SERVER "    \
                            "with its connection string)";                                                   \
        ASSERT_TRUE((pg).error().isEmpty()) << (pg).error().toStdString();                                   \
    } while (false)
