#pragma once
// A PostgreSQL database of its own for one test, on the server that QUILLET_TEST_PG_HOST names;
// dropped again at the end. Without that variable the tests skip.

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
        host_ = qEnvironmentVariable("QUILLET_TEST_PG_HOST");
        if (host_.isEmpty())
            return;
        static int counter = 0;
        name_ = QStringLiteral("quillet_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        error_ = admin(QStringLiteral("CREATE DATABASE %1").arg(name_));
    }
    ~PgTestDatabase() {
        if (!host_.isEmpty())
            admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_));
    }
    PgTestDatabase(const PgTestDatabase&) = delete;
    PgTestDatabase& operator=(const PgTestDatabase&) = delete;

    bool configured() const { return !host_.isEmpty(); }
    const QString& error() const { return error_; }
    database::ConnectionTarget target() const { return {host_, name_, {}}; }

    // Runs one statement on the test database through a connection of its own.
    QString run(const QString& sql) const { return exec(name_, sql); }

private:
    QString admin(const QString& sql) const { return exec(QStringLiteral("postgres"), sql); }

    QString exec(const QString& databaseName, const QString& sql) const {
        const QString connection = QStringLiteral("pg-test-admin");
        QString failure;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
            db.setHostName(host_);
            db.setDatabaseName(databaseName);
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
    QString name_;
    QString error_;
};

} // namespace testsupport

// Skips the test when no server is configured; fails it when the server refuses a database.
#define WB_REQUIRE_PG(pg)                                                                                    \
    do {                                                                                                     \
        if (!(pg).configured())                                                                              \
            GTEST_SKIP() << "QUILLET_TEST_PG_HOST is not set; no PostgreSQL server to test against";         \
        ASSERT_TRUE((pg).error().isEmpty()) << (pg).error().toStdString();                                   \
    } while (false)
