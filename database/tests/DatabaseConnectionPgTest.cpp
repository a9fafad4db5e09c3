/*
 * Checks the catalog connection and its units of work against a database server. The tests cover
 * creating and seeding the tables once, the message for a catalog that does not exist, top-level
 * and nested units, and a COMMIT that is refused or cut off. Each test makes its own
 * PgTestDatabase and connects to the target it gives.
 */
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
    // Only the embedded back end is ruled out, since the server may speak another dialect than
    // PostgreSQL, as the skip in the commit test allows.
    EXPECT_NE(connection.backend(), Backend::Sqlite);
    const int cars = rowCount(connection, QStringLiteral("Cars"));
    EXPECT_GE(cars, 6);
    EXPECT_EQ(rowCount(connection, QStringLiteral("Sales_Analysis")), 0);
    // Two of the seven seeded cars have a Life of 36, which leaves five. If reopening filled the
    // table again, the count would no longer equal left.
    QSqlQuery(connection.database()).exec(QStringLiteral("DELETE FROM Cars WHERE Life = 36"));
    const int left = rowCount(connection, QStringLiteral("Cars"));
    connection.close();
    connection.open();
    EXPECT_EQ(rowCount(connection, QStringLiteral("Cars")), left);
    // A second connection finds the same count, so the deletion is on the server and not just in
    // the first session.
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
    // FAIL() leaves the test when open() succeeds. Another exception type is not caught here and
    // fails the test too.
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

// A unit begun inside another gets depth 1 in Transaction and runs as savepoint unit_1.
TEST(TransactionPg, AnInnerUnitIsASavepointOfTheOuterOne) {
    testsupport::PgTestDatabase pg;
    WB_REQUIRE_PG(pg);
    testsupport::checkNestedUnits(pg.target());
}

// A COMMIT the server refuses (a deferred check) is a failure like any other: the work is gone and the
// connection answers. One during which the connection is lost (the server process ends at the COMMIT, as
// when the server stops then) leaves the outcome unknown, and says so by its type.
TEST(TransactionPg, AConnectionLostDuringCommitLeavesTheOutcomeUnknown) {
    struct Case {
        const char* name;
        const char* atCommit; // the body of the deferred trigger's function
        bool unknown;
    };
    // In the first case the exception makes the server refuse the COMMIT but keep answering, so
    // commit() rolls back and throws a plain DatabaseError. In the second the session ends itself,
    // the connection no longer answers, and commit() throws CommitOutcomeUnknown.
    const Case cases[] = {
        {"refused", "BEGIN RAISE EXCEPTION 'no sales today'; END", false},
        {"lost", "BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NULL; END", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::PgTestDatabase pg;
        WB_REQUIRE_PG(pg);
        DatabaseConnection connection(pg.target());
        connection.open(); // creates the tables
        if (connection.dialect() != database::Dialect::Postgres)
            GTEST_SKIP() << "the server process is ended at COMMIT by a PostgreSQL trigger";
        // The function must exist before the trigger that names it. Being initially deferred, the
        // trigger fires at COMMIT and not at the INSERT, so addStaff succeeds and the failure
        // falls in commit().
        for (const QString& sql :
             {QStringLiteral("CREATE FUNCTION at_commit() RETURNS trigger LANGUAGE plpgsql AS $$ %1 $$")
                  .arg(QLatin1String(c.atCommit)),
              QStringLiteral("CREATE CONSTRAINT TRIGGER at_commit AFTER INSERT ON Sales_Analysis DEFERRABLE "
                             "INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION at_commit()")})
            ASSERT_EQ(pg.run(sql), QString());
        // Declared after the connection it refers to, so it is destroyed first. Once commit() has
        // been called, its destructor does nothing.
        database::Transaction unit(connection);
        ASSERT_TRUE(testsupport::addStaff(connection, QStringLiteral("a.xls")));
        const QString lostPrefix =
            QStringLiteral("The connection to the %1 was lost during COMMIT: ").arg(pg.target().describe());
        // Handlers are tried in order, so CommitOutcomeUnknown stands ahead of DatabaseError;
        // c.unknown then tells whether the right one was reached.
        try {
            unit.commit();
            ADD_FAILURE() << "committed";
        } catch (const database::CommitOutcomeUnknown& error) {
            EXPECT_TRUE(c.unknown) << error.what();
            EXPECT_TRUE(error.message().startsWith(lostPrefix)) << error.what();
        } catch (const DatabaseError& error) {
            EXPECT_FALSE(c.unknown) << error.what();
            EXPECT_TRUE(error.message().contains(QStringLiteral("no sales today"))) << error.what();
        }
        // A refused commit leaves the connection open, while commit() closes one that no longer
        // answers.
        EXPECT_EQ(connection.isConnected(), !c.unknown);
        connection.open(); // here the server did not keep the row in either case

        // The deferred trigger runs before the commit is written, so neither the refused row nor
        // the one from the ended session was kept.
        EXPECT_EQ(rowCount(connection, QStringLiteral("Sales_Analysis")), 0);
    }
}
