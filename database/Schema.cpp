/*
 * Creates the catalog's two tables in the dialect of the connected server and gives a newly
 * created Cars its starting rows. ensureSchema looks both tables up first and does nothing more
 * when they exist; otherwise it runs the missing CREATE statements and the seeding between
 * transaction() and commit(). The helpers report failure by throwing DatabaseError, which
 * ensureSchema catches to roll back and look once more before passing it on.
 */
#include "database/Schema.h"

#include "database/DatabaseError.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace database {

namespace {

// Fixed-point columns: the servers keep NUMERIC/DECIMAL(19,4). SQLite has no exact decimal and would round
// a NUMERIC column through a double, so there they are TEXT holding the amount with four decimals
// ("20000.0000"): exact, and readable as it is. Texts of 100 and 20 characters, 32-bit integers, a key the
// server numbers.
QStringList createStatements(Dialect dialect) {
    // ensureSchema picks the statements by index, so each dialect's list must keep Sales_Analysis
    // at 0 and Cars at 1.
    switch (dialect) {
    case Dialect::Postgres:
        return {
            QStringLiteral("CREATE TABLE Sales_Analysis (Row_ID BIGSERIAL PRIMARY KEY, "
                           "Staff_Name VARCHAR(100), Week_Commencing TIMESTAMP, "
                           "Hours_Worked DOUBLE PRECISION, Total_Sales NUMERIC(19,4))"),
            QStringLiteral("CREATE TABLE Cars (Row_ID BIGSERIAL PRIMARY KEY, CarName VARCHAR(20), "
                           "Cost NUMERIC(19,4), Salvage NUMERIC(19,4), Life INTEGER, Month_ID INTEGER)"),
        };
    case Dialect::MariaDb:
        // InnoDB: the only engine of theirs with transactions. Characters, not bytes, in utf8mb4.
        return {
            QStringLiteral("CREATE TABLE Sales_Analysis (Row_ID BIGINT AUTO_INCREMENT PRIMARY KEY, "
                           "Staff_Name VARCHAR(100), Week_Commencing DATETIME(3), Hours_Worked DOUBLE, "
                           "Total_Sales DECIMAL(19,4)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"),
            QStringLiteral("CREATE TABLE Cars (Row_ID BIGINT AUTO_INCREMENT PRIMARY KEY, CarName VARCHAR(20), "
                           "Cost DECIMAL(19,4), Salvage DECIMAL(19,4), Life INT, Month_ID INT) "
                           "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"),
        };
    case Dialect::SqlServer:
        // NVARCHAR holds Unicode text, where VARCHAR would be limited to the collation's code
        // page. DATETIME2(3) keeps milliseconds, as DATETIME(3) does for MariaDB.
        return {
            QStringLiteral("CREATE TABLE Sales_Analysis (Row_ID BIGINT IDENTITY(1,1) PRIMARY KEY, "
                           "Staff_Name NVARCHAR(100), Week_Commencing DATETIME2(3), Hours_Worked FLOAT, "
                           "Total_Sales DECIMAL(19,4))"),
            QStringLiteral("CREATE TABLE Cars (Row_ID BIGINT IDENTITY(1,1) PRIMARY KEY, CarName NVARCHAR(20), "
                           "Cost DECIMAL(19,4), Salvage DECIMAL(19,4), Life INT, Month_ID INT)"),
        };
    case Dialect::Sqlite:
        break;
    }
    // SQLite ignores the length in VARCHAR(100) and lets an INTEGER column hold 64 bits, so the
    // CHECKs enforce the limits that the servers get from their column types. NULL passes a CHECK.
    // An INTEGER PRIMARY KEY is SQLite's own row id, which it numbers itself when an insert leaves
    // it out.
    return {
        QStringLiteral("CREATE TABLE Sales_Analysis (Row_ID INTEGER PRIMARY KEY, "
                       "Staff_Name VARCHAR(100) CHECK (length(Staff_Name) <= 100), Week_Commencing TEXT, "
                       "Hours_Worked REAL, Total_Sales TEXT)"),
        QStringLiteral("CREATE TABLE Cars (Row_ID INTEGER PRIMARY KEY, "
                       "CarName VARCHAR(20) CHECK (length(CarName) <= 20), Cost TEXT, Salvage TEXT, "
                       "Life INTEGER CHECK (Life BETWEEN -2147483648 AND 2147483647), "
                       "Month_ID INTEGER CHECK (Month_ID BETWEEN -2147483648 AND 2147483647))"),
    };
}

// One row when the table exists in the catalog the connection works in.
QString tableLookup(Dialect dialect) {
    // Each form takes one bound value, the table name, and lower-cases both sides. PostgreSQL
    // folds the unquoted Sales_Analysis of the CREATE to sales_analysis, so an exact comparison
    // would miss the table and try to create it again. The server forms look only in the current
    // schema or database, so a table of the same name elsewhere does not count.
    switch (dialect) {
    case Dialect::Postgres:
        // The catalog itself: information_schema's views cost a server several milliseconds a look.
        return QStringLiteral("SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = "
                              "c.relnamespace WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p') AND "
                              "lower(c.relname) = lower(?)");
    case Dialect::MariaDb:
        return QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = DATABASE() AND "
                              "lower(table_name) = lower(?)");
    case Dialect::SqlServer:
        return QStringLiteral("SELECT 1 FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = SCHEMA_NAME() AND "
                              "lower(TABLE_NAME) = lower(?)");
    case Dialect::Sqlite:
        break;
    }
    return QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)");
}

// Amounts are text so that they never pass through a double, which cannot hold a value such as
// 11995.99 exactly.
struct CarSeed {
    const char* name;
    const char* cost;
    const char* salvage;
    int life;
    int monthId;
};

// All four decimals are written out because SQLite's TEXT columns keep the amount just as it is
// bound.
constexpr CarSeed kCars[] = {
    {"Ford Focus", "20000.0000", "1500.0000", 36, 5},
    {"Vauxhall Astra", "18500.0000", "2000.0000", 48, 12},
    {"Volvo V70", "27995.0000", "4500.0000", 60, 18},
    {"Toyota Corolla", "16250.5000", "2250.0000", 36, 1},
    {"BMW 320d", "31400.0000", "6800.0000", 60, 24},
    {"Renault Clio", "11995.9900", "950.0000", 48, 30},
    {"Audi A4 Avant", "29750.0000", "5125.2500", 60, 7},
};

// The message carries the statement as well as the server's reason, so a failed CREATE can be told
// from the other one.
void exec(QSqlDatabase& db, const QString& sql, const QString& where) {
    QSqlQuery query(db);
    if (!query.exec(sql))
        throw DatabaseError(QStringLiteral("Cannot prepare the tables of the %1: %2 (while running: %3)")
                                .arg(where, query.lastError().text(), sql));
}

// Row_ID is left out of the column list so that the server numbers the rows.
void seedCars(QSqlDatabase& db, const QString& where) {
    QSqlQuery insert(db);
    if (!insert.prepare(QStringLiteral("INSERT INTO Cars (CarName, Cost, Salvage, Life, Month_ID) "
                                       "VALUES (?, ?, ?, ?, ?)")))
        throw DatabaseError(
            QStringLiteral("Cannot fill the table Cars of the %1: %2").arg(where, insert.lastError().text()));
    // The statement is prepared once and run for each row. exec() starts the binding positions
    // again, so the five addBindValue calls must follow the order of the column list.
    for (const CarSeed& car : kCars) {
        insert.addBindValue(QString::fromLatin1(car.name));
        insert.addBindValue(QString::fromLatin1(car.cost));
        insert.addBindValue(QString::fromLatin1(car.salvage));
        insert.addBindValue(car.life);
        insert.addBindValue(car.monthId);
        if (!insert.exec())
            throw DatabaseError(QStringLiteral("Cannot fill the table Cars of the %1: %2")
                                    .arg(where, insert.lastError().text()));
    }
}

} // namespace

bool tableExists(QSqlDatabase& db, Dialect dialect, const QString& table, const QString& where) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // When prepare fails, nothing is bound or run, and lastError() still holds the reason for that
    // failure.
    const bool prepared = query.prepare(tableLookup(dialect));
    if (prepared)
        query.addBindValue(table);
    if (!prepared || !query.exec())
        throw DatabaseError(QStringLiteral("Cannot read the list of tables of the %1: %2")
                                .arg(where, query.lastError().text().trimmed()));
    // No row is the ordinary answer for a missing table, not an error; only a lookup that could
    // not run throws.
    return query.next();
}

void ensureSchema(QSqlDatabase& db, Dialect dialect, const QString& where) {
    const bool salesMissing = !tableExists(db, dialect, QStringLiteral("Sales_Analysis"), where);
    const bool carsMissing = !tableExists(db, dialect, QStringLiteral("Cars"), where);
    if (!salesMissing && !carsMissing)
        return;
    // This stands outside the try block: without a transaction there is nothing to roll back, and
    // the failure goes straight to the caller.
    if (!db.transaction())
        throw DatabaseError(
            QStringLiteral("Cannot start a transaction on the %1: %2").arg(where, db.lastError().text()));
    try {
        const QStringList statements = createStatements(dialect);
        if (salesMissing)
            exec(db, statements[0], where);
        // Seeding depends on the table being missing, not empty: a Cars table whose rows were
        // deleted is not filled again.
        if (carsMissing) {
            exec(db, statements[1], where);
            seedCars(db, where);
        }
        // A refused commit is thrown inside the try block, so it gets the same rollback and second
        // look as a failed CREATE.
        if (!db.commit())
            throw DatabaseError(
                QStringLiteral("Cannot create the tables of the %1: %2").arg(where, db.lastError().text()));
    } catch (...) {
        // The rollback has to come before the second look: after an error PostgreSQL refuses every
        // further query until the transaction ends. If two programs open an empty catalog
        // together, the slower one's CREATE fails because the table exists, and the look then
        // finds both tables.
        db.rollback();
        // Another program may have created them between our look and our create.
        bool createdElsewhere = false;
        try {
            createdElsewhere = tableExists(db, dialect, QStringLiteral("Sales_Analysis"), where) &&
                               tableExists(db, dialect, QStringLiteral("Cars"), where);
        } catch (const DatabaseError&) {
            // the first failure is the one worth reporting
        }
        if (createdElsewhere)
            return;
        // The inner handler has ended by now, so this passes on the first failure and not one from
        // the second look.
        throw;
    }
}

} // namespace database
