#include "database/DatabaseConnection.h"
#include "database/DatabaseError.h"
#include "database/Schema.h"
#include "database/tests/PgTestDatabase.h"
#include "database/tests/RowCount.h"
#include "database/tests/TransactionChecks.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

using database::Backend;
using database::ConnectionTarget;
using database::DatabaseConnection;
using database::DatabaseError;
using database::DatabaseSettings;
using testsupport::rowCount;

TEST(DatabaseConnectionPg, TheServerCatalogIsCreatedOnceAndSeeded) {
    testsupport::PgTestDatabase pg;
    WB_REQUIRE_PG(pg);
    DatabaseConnection connection(pg.target());
    connection.open();
    EXPECT_NE(connection.backend(), Backend::Sqlite);
    const int cars = rowCount(connection, QStringLiteral("Cars"));
    EXPECT_GE(cars, 6);
    EXPECT_EQ(rowCount(connection, QStringLiteral("Sales_Analysis")), 0);
    QSqlQuery(connection.database()).exec(QStringLiteral("DELETE FROM Cars WHERE Life = 36"));
    const int left = rowCount(connection, QStringLiteral("Cars"));
    connection.close();
    connection.open();
    EXPECT_EQ(rowCount(connection, QStringLiteral("Cars")), left);
    DatabaseConnection second(pg.target());
    second.open();
    EXPECT_EQ(rowCount(second, QStringLiteral("Cars")), left);
    second.close();
    connection.close();
}

TEST(DatabaseConnectionPg, AMissingCatalogIsNamed) {
    testsupport::PgTestDatabase pg;
    WB_REQUIRE_PG(pg);
    const ConnectionTarget target = pg.targetFor(QStringLiteral("quillet_no_such_catalog"));
    DatabaseConnection connection(target);
    try {
        connection.open();
        FAIL() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("quillet_no_such_catalog"))) << error.what();
    }
}

TEST(TransactionPg, CommitKeepsTheWorkAndAnUnfinishedUnitIsTakenBack) {
    testsupport::PgTestDatabase pg;
    WB_REQUIRE_PG(pg);
    testsupport::checkTopLevelUnits(pg.target());
}

TEST(TransactionPg, AnInnerUnitIsASavepointOfTheOuterOne) {
    testsupport::PgTestDatabase pg;
    WB_REQUIRE_PG(pg);
    testsupport::checkNestedUnits(pg.target());
}
