#pragma once
// Units of work checked the same way on each back end, on a fresh catalog. What the connection under test
// sees inside a unit is read through it; what was kept, through a second connection once the unit is over.

#include "database/DatabaseConnection.h"
#include "database/DatabaseError.h"
#include "database/Transaction.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <gtest/gtest.h>

namespace testsupport {

inline QStringList staffNames(database::DatabaseConnection& connection) {
    QSqlQuery query(connection.database());
    EXPECT_TRUE(query.exec(QStringLiteral("SELECT Staff_Name FROM Sales_Analysis ORDER BY Staff_Name")))
        << query.lastError().text().toStdString();
    QStringList names;
    while (query.next())
        names << query.value(0).toString();
    return names;
}

// Whether the server took the row; a name over 100 characters is refused by both back ends.
inline bool addStaff(database::DatabaseConnection& connection, const QString& name) {
    // Not prepared: a prepared statement could not be freed while a refusal holds the transaction.
    return QSqlQuery(connection.database())
        .exec(QStringLiteral("INSERT INTO Sales_Analysis (Staff_Name) VALUES ('%1')").arg(name));
}

// The connection under test, and a second one that sees only what was committed.
struct TwoConnections {
    explicit TwoConnections(const database::ConnectionTarget& target)
        : connection(target)
        , other(target) {
        connection.open();
        other.open();
    }
    database::DatabaseConnection connection;
    database::DatabaseConnection other;
};

inline void checkTopLevelUnits(const database::ConnectionTarget& target) {
    using database::Transaction;
    TwoConnections both(target);
    auto& [connection, other] = both;

    {
        Transaction unit(connection);
        ASSERT_TRUE(addStaff(connection, QStringLiteral("dropped")));
        EXPECT_EQ(staffNames(connection), QStringList{QStringLiteral("dropped")});
    }
    EXPECT_EQ(staffNames(other), QStringList()) << "destroyed without commit";
    EXPECT_EQ(staffNames(connection), QStringList());

    {
        Transaction unit(connection);
        ASSERT_TRUE(addStaff(connection, QStringLiteral("kept")));
        unit.commit();
        EXPECT_EQ(staffNames(other), QStringList{QStringLiteral("kept")});
        unit.rollback(); // after commit: nothing left to take back
    }
    EXPECT_EQ(staffNames(other), QStringList{QStringLiteral("kept")});

    {
        Transaction unit(connection);
        ASSERT_TRUE(addStaff(connection, QStringLiteral("taken back")));
        unit.rollback();
        unit.commit(); // after rollback: nothing left to commit
    }
    EXPECT_EQ(staffNames(other), QStringList{QStringLiteral("kept")});

    // Every unit is over: a statement now stands on its own at once.
    ASSERT_TRUE(addStaff(connection, QStringLiteral("plain")));
    EXPECT_EQ(staffNames(other), (QStringList{QStringLiteral("kept"), QStringLiteral("plain")}));

    // A connection closed inside a unit ends it: committing says so, and the next unit is a transaction of
    // its own again, not a savepoint of the lost one.
    {
        Transaction lost(connection);
        ASSERT_TRUE(addStaff(connection, QStringLiteral("lost")));
        connection.close();
        connection.open();
        {
            Transaction next(connection);
            ASSERT_TRUE(addStaff(connection, QStringLiteral("after")));
            next.commit();
        }
        EXPECT_THROW(lost.commit(), database::DatabaseError);
    }
    EXPECT_EQ(staffNames(other),
              (QStringList{QStringLiteral("after"), QStringLiteral("kept"), QStringLiteral("plain")}));
}

inline void checkNestedUnits(const database::ConnectionTarget& target) {
    using database::Transaction;
    TwoConnections both(target);
    auto& [connection, other] = both;

    // An inner unit taken back leaves the outer's earlier work, and the outer goes on to commit.
    {
        Transaction outer(connection);
        ASSERT_TRUE(addStaff(connection, QStringLiteral("a")));
        {
            Transaction inner(connection);
            ASSERT_TRUE(addStaff(connection, QStringLiteral("b")));
        }
        EXPECT_EQ(staffNames(connection), QStringList{QStringLiteral("a")});
        ASSERT_TRUE(addStaff(connection, QStringLiteral("c")));
        outer.commit();
    }
    const QStringList committed{QStringLiteral("a"), QStringLiteral("c")};
    EXPECT_EQ(staffNames(other), committed);

    // A refused statement in the inner unit: once that is taken back the outer can still work (a server
    // refuses everything in a transaction after an error until then).
    {
        Transaction outer(connection);
        ASSERT_TRUE(addStaff(connection, QStringLiteral("d")));
        {
            Transaction inner(connection);
            ASSERT_TRUE(addStaff(connection, QStringLiteral("e")));
            EXPECT_FALSE(addStaff(connection, QString(150, u'x')));
            inner.rollback();
        }
        ASSERT_TRUE(addStaff(connection, QStringLiteral("f")));
        outer.commit();
    }
    const QStringList afterRefusal = committed + QStringList{QStringLiteral("d"), QStringLiteral("f")};
    EXPECT_EQ(staffNames(other), afterRefusal);

    // The outer taken back undoes an inner one that committed.
    {
        Transaction outer(connection);
        ASSERT_TRUE(addStaff(connection, QStringLiteral("g")));
        {
            Transaction inner(connection);
            ASSERT_TRUE(addStaff(connection, QStringLiteral("h")));
            inner.commit();
        }
        EXPECT_EQ(staffNames(connection),
                  afterRefusal + QStringList({QStringLiteral("g"), QStringLiteral("h")}));
    }
    EXPECT_EQ(staffNames(other), afterRefusal);
    EXPECT_EQ(staffNames(connection), afterRefusal);

    // Three deep: the innermost taken back, the middle committed into the outer.
    {
        Transaction outer(connection);
        {
            Transaction middle(connection);
            ASSERT_TRUE(addStaff(connection, QStringLiteral("i")));
            {
                Transaction innermost(connection);
                ASSERT_TRUE(addStaff(connection, QStringLiteral("j")));
            }
            middle.commit();
        }
        outer.commit();
    }
    EXPECT_EQ(staffNames(other), afterRefusal + QStringList{QStringLiteral("i")});

    // Back at the top: a new unit is a transaction of its own again, not a part of one long gone.
    {
        Transaction unit(connection);
        ASSERT_TRUE(addStaff(connection, QStringLiteral("k")));
    }
    ASSERT_TRUE(addStaff(connection, QStringLiteral("l")));
    EXPECT_EQ(staffNames(other), afterRefusal + QStringList({QStringLiteral("i"), QStringLiteral("l")}));
}

} // namespace testsupport
