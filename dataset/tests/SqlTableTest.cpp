// Catalog tables on a real back end: SQLite in a scratch file, or PostgreSQL in a database of the
// test's own (built twice, see CMakeLists.txt).

#include "dataset/SqlTable.h"

#include "database/DatabaseConnection.h"
#include "database/Transaction.h"
#include "database/tests/PgTestDatabase.h"
#include "database/tests/RowCount.h"
#include "dataset/BatchRefused.h"
#include "dataset/DatasetError.h"
#include "dataset/SqlCommand.h"
#include "testsupport/TestPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using database::DatabaseConnection;
using dataset::Bcd;
using dataset::DatasetError;
using dataset::FieldDef;
using dataset::FieldType;
using dataset::LockMode;
using dataset::SqlCommand;
using dataset::SqlTable;

namespace {

// The size is the field's limit in the cursor, not the column's on the server. At 100 the field
// itself cuts a longer name before it is sent; at 200 a name of 150 characters passes the field
// and the server gets to refuse it.
QList<FieldDef> salesFields(int staffNameSize = 100) {
    return {{QStringLiteral("Staff_Name"), FieldType::ftString, staffNameSize},
            {QStringLiteral("Week_Commencing"), FieldType::ftDateTime},
            {QStringLiteral("Hours_Worked"), FieldType::ftFloat},
            {QStringLiteral("Total_Sales"), FieldType::ftBCD, 0, 19, 4}};
}

// Row_ID is not declared here; a table opened without declared fields hides it too, so both ways
// give five fields. CarName holds 20 characters, which matters to the tests that use an amount as
// the name.
QList<FieldDef> carFields() {
    return {{QStringLiteral("CarName"), FieldType::ftString, 20},
            {QStringLiteral("Cost"), FieldType::ftBCD, 0, 19, 4},
            {QStringLiteral("Salvage"), FieldType::ftBCD, 0, 19, 4},
            {QStringLiteral("Life"), FieldType::ftInteger},
            {QStringLiteral("Month_ID"), FieldType::ftInteger}};
}

// Gives each test a catalog of its own and a connection to it that is not yet open: the first
// table or command to need it connects. Tests act through connection_ and check through
// serverValue, serverCount and serverRows, which connect separately and so see committed work
// only.
class Catalog : public ::testing::Test {
protected:
    void SetUp() override {
#if WB_TEST_BACKEND_POSTGRES
        pg_ = std::make_unique<testsupport::PgTestDatabase>();
        WB_REQUIRE_PG(*pg_);
        target_ = pg_->target();
#else
        target_ = {QString(), QStringLiteral("Quillet"), scratch_.file(QStringLiteral("Quillet.sqlite"))};
#endif
        connection_ = std::make_unique<DatabaseConnection>(target_);
    }

    // What the server holds, seen through a connection of its own.
    QVariant serverValue(const QString& sql) const {
        // A new connection for each call keeps uncommitted work of connection_ out of the answer.
        // The tests also pass an INSERT or DELETE here to change the table behind an open cursor's
        // back; such a statement has no row to fetch, so the result is an empty QVariant. A failed
        // query is reported and gives an empty QVariant as well, which toInt() turns into 0.
        DatabaseConnection other(target_);
        other.open();
        QSqlQuery query(other.database());
        EXPECT_TRUE(query.exec(sql)) << sql.toStdString();
        return query.next() ? query.value(0) : QVariant();
    }
    int serverCount(const QString& table) const {
        return serverValue(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
    }
    // Every row the server holds for a query, each as its values joined by '|'.
    QStringList serverRows(const QString& sql) const {
        // The order is the query's own, so a test that compares whole lists needs an ORDER BY. A
        // null becomes an empty text in the joined row and cannot be told from one here.
        DatabaseConnection other(target_);
        other.open();
        QSqlQuery query(other.database());
        EXPECT_TRUE(query.exec(sql)) << sql.toStdString();
        QStringList rows;
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i)
                values << query.value(i).toString();
            rows << values.join(u'|');
        }
        return rows;
    }

    // Posts one complete row, with the week fixed at 2 January 2006. The new row stays the current
    // one, so a caller can go on to edit it. In a batch cursor the post only adds a pending
    // change, and updateBatch() must follow before the server has the row.
    void appendSale(SqlTable& table, const QString& name, double hours, double sales) {
        table.append();
        table.fieldByName(QStringLiteral("Staff_Name")).setValue(name);
        table.fieldByName(QStringLiteral("Week_Commencing"))
            .setValue(QDateTime(QDate(2006, 1, 2), QTime(0, 0)));
        table.fieldByName(QStringLiteral("Hours_Worked")).setValue(hours);
        table.fieldByName(QStringLiteral("Total_Sales")).setValue(sales);
        table.post();
    }

    // Members are destroyed in reverse order: connection_, declared last, goes before the scratch
    // directory or the test database that it points into. Keep it last.
    testsupport::ScratchDir scratch_;
    std::unique_ptr<testsupport::PgTestDatabase> pg_;
    database::ConnectionTarget target_;
    std::unique_ptr<DatabaseConnection> connection_;
};

} // namespace

TEST_F(Catalog, CarsAreSeededAndReadInOrderWithExactAmounts) {
    SqlTable cars(*connection_, QStringLiteral("Cars"), carFields());
    cars.open();
    // An assertion that stops the test, because the reads below need a current row.
    ASSERT_GE(cars.recordCount(), 6);
    ASSERT_LE(cars.recordCount(), 8);
    // Opening leaves the cursor on the first row, so no first() is needed. The same amount reads
    // as 20000.0000 in fixed point, with its four decimals, and as 20000 in plain text, without
    // trailing zeros.
    EXPECT_EQ(cars.fieldByName(QStringLiteral("Cost")).asBcd().toString(), QStringLiteral("20000.0000"));
    EXPECT_EQ(cars.fieldByName(QStringLiteral("Cost")).asString(), QStringLiteral("20000"));
    int rows = 0;
    for (cars.first(); !cars.eof(); cars.next(), ++rows) {
        EXPECT_FALSE(cars.fieldByName(QStringLiteral("CarName")).asString().isEmpty());
        EXPECT_GT(cars.fieldByName(QStringLiteral("Cost")).asDouble(),
                  cars.fieldByName(QStringLiteral("Salvage")).asDouble());
        EXPECT_EQ(cars.fieldByName(QStringLiteral("Life")).asInteger() % 12, 0);
        // The field must hand out the declared integer type itself; a wider integer with the same
        // value would fail here.
        EXPECT_EQ(cars.fieldByName(QStringLiteral("Month_ID")).value().typeId(), QMetaType::Int);
    }
    EXPECT_EQ(rows, cars.recordCount());
}

TEST_F(Catalog, FixedPointKeepsFourDecimalsExactly) {
    SqlTable cars(*connection_, QStringLiteral("Cars"), carFields());
    cars.open();
    const int seeded = cars.recordCount();
    // The large amounts go in as text because a double cannot hold their 18 or 19 digits. The
    // negative one is -2^63 divided by 10000, the lowest amount a 64-bit count of ten-thousandths
    // can hold. 0.03125 lies halfway between 0.0312 and 0.0313 and goes down to the even 2;
    // 0.09375 lies between 0.0937 and 0.0938 and goes up to the even 8. Rounding halves up would
    // break the first of these.
    const std::pair<const char*, QVariant> amounts[] = {
        {"0.0001", QStringLiteral("0.0001")},
        {"12345678901234.5678", QStringLiteral("12345678901234.5678")},
        {"-922337203685477.5808", QStringLiteral("-922337203685477.5808")},
        {"1234.5678", 1234.56785}, // one rounding, by the true value of the double
        {"0.0312", 0.03125},       // an exact half goes to the even neighbour
        {"0.0938", 0.09375},
    };
    for (const auto& [expected, input] : amounts) {
        cars.append();
        // The expected text doubles as the row's name. The negative amount has 21 characters and
        // loses its last one to the limit of 20; the two names looked up at the end have 19 and 6
        // and are stored whole.
        cars.fieldByName(QStringLiteral("CarName")).setValue(QString::fromLatin1(expected).left(20));
        cars.fieldByName(QStringLiteral("Cost")).setValue(input);
        cars.post(); // optimistic: on the server at once
    }
    SqlTable again(*connection_, QStringLiteral("Cars"), carFields());
    again.open();
    ASSERT_EQ(again.recordCount(), seeded + static_cast<int>(std::size(amounts)));
    // Record numbers start at 1 and added rows follow the seeded ones: with 6 seeded, the first
    // amount is record 7. The loop then relies on the rows coming back in the order they were
    // posted.
    again.setRecNo(seeded + 1);
    for (const auto& [expected, input] : amounts) {
        EXPECT_EQ(again.fieldByName(QStringLiteral("Cost")).asBcd().toString(),
                  QString::fromLatin1(expected));
        again.next();
    }
    // The amount as the server's own text.
    const QString asText = connection_->dialect() == database::Dialect::Sqlite    ? QStringLiteral("Cost")
                           : connection_->dialect() == database::Dialect::MariaDb ? QStringLiteral("CAST(Cost AS CHAR)")
                                                                                   : QStringLiteral("CAST(Cost AS VARCHAR)");
    // Asking for text keeps a double from coming between the stored amount and the check, which
    // could hide a lost digit.
    for (const char* amount : {"12345678901234.5678", "0.0001"})
        EXPECT_EQ(serverValue(QStringLiteral("SELECT %1 FROM Cars WHERE CarName = '%2'")
                                  .arg(asText, QString::fromLatin1(amount))),
                  QVariant(QString::fromLatin1(amount)))
            << "the server holds the amount exactly";
}

TEST_F(Catalog, BatchSendsNothingBeforeUpdateBatchAndEverythingAfter) {
    SqlTable sales(*connection_, QStringLiteral("Sales_Analysis"), salesFields(), LockMode::BatchOptimistic);
    sales.open();
    EXPECT_EQ(sales.recordCount(), 0);
    appendSale(sales, QStringLiteral("anne.xls"), 37.5, 1234.56785);
    appendSale(sales, QStringLiteral("bob.xls"), 0.0, 0.0001);
    appendSale(sales, QString(120, u'x'), 1.25, -5.5);
    // Edits the third row while its insert is still pending. The change must merge into that
    // insert: the batch then sends three rows, the last with the new time.
    sales.edit();
    const QDateTime withTime(QDate(2006, 6, 30), QTime(23, 45, 30, 250));
    sales.fieldByName(QStringLiteral("Week_Commencing")).setValue(withTime);
    sales.post();
    EXPECT_EQ(sales.recordCount(), 3);
    // In this lock mode post() stops at the cursor, so the separate connection still counts no
    // rows.
    EXPECT_EQ(serverCount(QStringLiteral("Sales_Analysis")), 0);

    sales.updateBatch();
    EXPECT_EQ(serverCount(QStringLiteral("Sales_Analysis")), 3);
    EXPECT_EQ(sales.recordCount(), 3);
    EXPECT_EQ(sales.pendingChangeCount(), 0);

    SqlTable read(*connection_, QStringLiteral("Sales_Analysis"), salesFields());
    read.open();
    ASSERT_EQ(read.recordCount(), 3);
    EXPECT_EQ(read.fieldByName(QStringLiteral("Staff_Name")).asString(), QStringLiteral("anne.xls"));
    EXPECT_EQ(read.fieldByName(QStringLiteral("Week_Commencing")).asDateTime(),
              QDateTime(QDate(2006, 1, 2), QTime(0, 0)));
    EXPECT_EQ(read.fieldByName(QStringLiteral("Hours_Worked")).asDouble(), 37.5);
    // The raw value counts ten-thousandths: 1234.56785 was rounded to 1234.5678 when set, which is
    // 12345678.
    EXPECT_EQ(read.fieldByName(QStringLiteral("Total_Sales")).asBcd().raw(), 12345678);
    read.last();
    EXPECT_EQ(read.fieldByName(QStringLiteral("Staff_Name")).asString().size(), 100)
        << "cut to the field's size";
    // The milliseconds must survive as well: the time sent was 23:45:30.250.
    EXPECT_EQ(read.fieldByName(QStringLiteral("Week_Commencing")).asDateTime(), withTime)
        << read.fieldByName(QStringLiteral("Week_Commencing"))
               .asDateTime()
               .toString(Qt::ISODateWithMs)
               .toStdString();

    // Changes and deletes of sent rows travel in the next batch.
    sales.first();
    sales.edit();
    sales.fieldByName(QStringLiteral("Hours_Worked")).setValue(40.0);
    sales.post();
    sales.next();
    sales.deleteRecord();
    // The changed first row and the deleted second are both pending, so the server still shows the
    // old 37.5. The next updateBatch() applies the two together and leaves 3 - 1 = 2 rows.
    EXPECT_EQ(
        serverValue(QStringLiteral("SELECT Hours_Worked FROM Sales_Analysis WHERE Staff_Name = 'anne.xls'"))
            .toDouble(),
        37.5);
    sales.updateBatch();
    EXPECT_EQ(
        serverValue(QStringLiteral("SELECT Hours_Worked FROM Sales_Analysis WHERE Staff_Name = 'anne.xls'"))
            .toDouble(),
        40.0);
    EXPECT_EQ(serverCount(QStringLiteral("Sales_Analysis")), 2);
}

TEST_F(Catalog, LargeBatchKeepsEveryRowsKeyForLaterChanges) {
    // More rows than one multi-row statement carries, so the keys of several statements must line up.
    SqlTable sales(*connection_, QStringLiteral("Sales_Analysis"), salesFields(), LockMode::BatchOptimistic);
    sales.open();
    // The hours equal the row's index, 0 to 619, which leaves -1 free as a mark for the one row
    // changed later. Padding to three digits makes the names book000.xls to book619.xls.
    for (int i = 0; i < 620; ++i)
        appendSale(sales, QStringLiteral("book%1.xls").arg(i, 3, 10, QChar(u'0')), i, i);
    sales.updateBatch();
    EXPECT_EQ(serverCount(QStringLiteral("Sales_Analysis")), 620);

    // Each sent row still knows its server row: change one from the middle of the second statement.
    sales.setRecNo(400);
    // Record numbers start at 1 and the names at 0, so record 400 is book399.xls.
    ASSERT_EQ(sales.fieldByName(QStringLiteral("Staff_Name")).asString(), QStringLiteral("book399.xls"));
    sales.edit();
    sales.fieldByName(QStringLiteral("Hours_Worked")).setValue(-1.0);
    sales.post();
    sales.updateBatch();
    // The change finds its server row by the key kept from the first batch. Had the keys slipped
    // by one between statements, the -1 would sit on a neighbour of book399.xls; a key that was
    // missing could not find the row at all.
    EXPECT_EQ(serverValue(QStringLiteral("SELECT Staff_Name FROM Sales_Analysis WHERE Hours_Worked = -1"))
                  .toString(),
              QStringLiteral("book399.xls"));
    EXPECT_EQ(serverCount(QStringLiteral("Sales_Analysis")), 620);
}

TEST_F(Catalog, BulkPathsKeepTextsNumbersAndNullsExactly) {
    // The bulk paths write values themselves: what they must escape, and doubles that need every digit.
    const std::vector<std::pair<QString, double>> rows = {
        {QStringLiteral("tab\there"), 0.1 + 0.2},   {QStringLiteral("line\nbreak\r\n"), 1.0 / 3.0},
        {QStringLiteral("back\\slash \\N"), 1e300}, {QStringLiteral("\\N"), -2.5e-300},
        {QStringLiteral("Ünïcödé € 名前"), 0.0},
    };
    SqlTable sales(*connection_, QStringLiteral("Sales_Analysis"), salesFields(), LockMode::BatchOptimistic);
    sales.open();
    // A backslash followed by N is how PostgreSQL's COPY text format writes a null, so the name
    // made of just these two characters must come back as text. The sum 0.1 + 0.2 is
    // 0.30000000000000004 as a double and needs 17 digits to return unchanged.
    for (const auto& [name, hours] : rows)
        appendSale(sales, name, hours, 1);
    sales.append(); // a row of nulls
    sales.post();
    sales.updateBatch();

    SqlTable read(*connection_, QStringLiteral("Sales_Analysis"), salesFields());
    read.open();
    ASSERT_EQ(read.recordCount(), static_cast<int>(rows.size()) + 1);
    for (const auto& [name, hours] : rows) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(read.fieldByName(QStringLiteral("Staff_Name")).asString(), name);
        // Compared for exact equality, without a tolerance, since one digit too few in the written
        // text would give a neighbouring double.
        EXPECT_EQ(read.fieldByName(QStringLiteral("Hours_Worked")).asDouble(), hours);
        read.next();
    }
    // The loop has moved past the five named rows, so the cursor now stands on the sixth. Its
    // fields must be null, not an empty text or a zero.
    for (const QString& field : {QStringLiteral("Staff_Name"), QStringLiteral("Week_Commencing"),
                                 QStringLiteral("Hours_Worked"), QStringLiteral("Total_Sales")})
        EXPECT_TRUE(read.fieldByName(field).isNull()) << field.toStdString();
}

TEST_F(Catalog, AFailingRowLeavesNothingSentAndEverythingPending) {
    // {rows in the batch, the one refused}: a short batch, and one whose bulk path sends many rows a
    // statement, the refused row in the middle of one, with statements sent before it.
    for (const auto& [count, refused] : {std::pair{3, 3}, std::pair{250, 150}}) {
        SCOPED_TRACE(QStringLiteral("row %1 of %2").arg(refused).arg(count).toStdString());
        // The round before ends with its rows committed. Without this delete the second round
        // would start with 3 rows, and the check that nothing was sent would fail.
        SqlCommand(*connection_, QStringLiteral("DELETE FROM Sales_Analysis")).execute();
        // Declared wider than the column, so the server (not the field) refuses the long name.
        SqlTable sales(*connection_, QStringLiteral("Sales_Analysis"), salesFields(200),
                       LockMode::BatchOptimistic);
        sales.open();
        // Hours and sales carry the row's place, counted from 1, so that the mended row can be
        // recognised on the server at the end.
        for (int i = 1; i <= count; ++i)
            appendSale(sales, i == refused ? QString(150, u'n') : QStringLiteral("book%1.xls").arg(i), i, i);
        try {
            sales.updateBatch();
            FAIL() << "the server took a name of 150 characters";
        } catch (const dataset::BatchRefused& error) {
            // The row's own fault, named by its place; the database's words in between are its own.
            const QString message = error.message();
            EXPECT_TRUE(
                message.startsWith(QStringLiteral("Cannot insert a row into table \u201CSales_Analysis\u201D: ")))
                << error.what();
            // The second arg() fills both places marked %2, so the larger round expects "pending
            // change 150 of 250" and "all 250 changes".
            EXPECT_TRUE(message.endsWith(
                QStringLiteral(
                    " (pending change %1 of %2). Nothing was sent; all %2 changes are still pending.")
                    .arg(refused)
                    .arg(count)))
                << error.what();
            EXPECT_TRUE(error.rowAtFault());
            // The message counts changes from 1 and change() counts from 0: place 150 is change
            // 149.
            EXPECT_EQ(error.change(), std::size_t(refused - 1));
        }
        // Rows accepted ahead of the refused one must be undone too, so the server holds none,
        // while the cursor keeps each row and its pending insert.
        EXPECT_EQ(serverCount(QStringLiteral("Sales_Analysis")), 0);
        EXPECT_EQ(sales.pendingChangeCount(), count);
        EXPECT_EQ(sales.recordCount(), count);

        // The same cursor is mended and sent again, with no need to reopen it or enter the rows
        // anew. The full count afterwards shows that the first attempt left no row behind and that
        // none was lost or sent twice.
        sales.setRecNo(refused);
        sales.edit();
        sales.fieldByName(QStringLiteral("Staff_Name")).setValue(QStringLiteral("mended.xls"));
        sales.post();
        sales.updateBatch();
        EXPECT_EQ(serverCount(QStringLiteral("Sales_Analysis")), count);
        // The hours tie the mended name to its place: 3 in the first round, 150 in the second.
        EXPECT_EQ(serverValue(QStringLiteral("SELECT Hours_Worked FROM Sales_Analysis WHERE Staff_Name = "
                                             "'mended.xls'"))
                      .toInt(),
                  refused);
    }
}

TEST_F(Catalog, ClosingDropsPendingRows) {
    SqlTable sales(*connection_, QStringLiteral("Sales_Analysis"), salesFields(), LockMode::BatchOptimistic);
    sales.open();
    appendSale(sales, QStringLiteral("gone.xls"), 1, 1);
    // Closing with a pending insert neither sends it nor throws. The second open() reads the table
    // afresh and finds it empty, so rows that matter need updateBatch() before close().
    sales.close();
    sales.open();
    EXPECT_EQ(sales.recordCount(), 0);
    EXPECT_EQ(serverCount(QStringLiteral("Sales_Analysis")), 0);
}

TEST_F(Catalog, OptimisticPostsAndDeletesReachTheServerAtOnce) {
    SqlTable cars(*connection_, QStringLiteral("Cars"), carFields());
    cars.open();
    const int seeded = cars.recordCount();
    const QString name = cars.fieldByName(QStringLiteral("CarName")).asString();
    // No lock mode is given, so the table uses its default, in which post() and deleteRecord()
    // write to the server themselves without an updateBatch().
    cars.edit();
    cars.fieldByName(QStringLiteral("Life")).setValue(99);
    cars.post();
    EXPECT_EQ(serverValue(QStringLiteral("SELECT Life FROM Cars WHERE CarName = '%1'").arg(name)).toInt(),
              99);
    cars.deleteRecord();
    EXPECT_EQ(serverCount(QStringLiteral("Cars")), seeded - 1);

    // A row gone from the server cannot be changed; the row stays in Edit with the reason.
    SqlTable stale(*connection_, QStringLiteral("Cars"), carFields());
    stale.open();
    // Deletes through a separate connection after stale has read its rows. The cursor still has a
    // current row, so edit() succeeds and the loss shows only at post().
    serverValue(QStringLiteral("DELETE FROM Cars"));
    stale.edit();
    stale.fieldByName(QStringLiteral("Life")).setValue(1);
    // An update that finds no server row is an error, not a quiet success. Staying in Edit keeps
    // the typed value, so the caller can still decide what to do with it.
    EXPECT_THROW(stale.post(), DatasetError);
    EXPECT_EQ(stale.state(), dataset::DatasetState::Edit);
}

TEST_F(Catalog, DeleteCommandActsAtOnceWhileAnOpenTableKeepsItsRows) {
    SqlTable sales(*connection_, QStringLiteral("Sales_Analysis"), salesFields(), LockMode::BatchOptimistic);
    sales.open();
    appendSale(sales, QStringLiteral("a.xls"), 1, 1);
    appendSale(sales, QStringLiteral("b.xls"), 1, 1);
    sales.updateBatch();
    SqlCommand remove(*connection_, QStringLiteral("DELETE FROM Sales_Analysis"));
    remove.execute();
    EXPECT_EQ(serverCount(QStringLiteral("Sales_Analysis")), 0);
    // A command goes straight to the server and does not tell open cursors, so this one still
    // shows the two rows it sent. Code that clears a table this way must refresh() a cursor before
    // trusting its count.
    EXPECT_EQ(sales.recordCount(), 2);
    sales.refresh();
    EXPECT_EQ(sales.recordCount(), 0);
}

TEST_F(Catalog, AClosedConnectionConnectsAgainForTablesAndCommands) {
    // The fixture makes the connection without opening it, so the table's open() is what connects
    // here.
    EXPECT_FALSE(connection_->isConnected());
    SqlTable cars(*connection_, QStringLiteral("Cars"), carFields());
    cars.open();
    EXPECT_TRUE(connection_->isConnected());
    // Closed while cars is still open on it. The command must connect by itself rather than fail
    // because an earlier user closed the connection.
    connection_->close();
    SqlCommand(*connection_, QStringLiteral("DELETE FROM Sales_Analysis")).execute();
    EXPECT_TRUE(connection_->isConnected());
}

TEST_F(Catalog, ServerErrorsCarryTheServersMessage) {
    try {
        SqlCommand(*connection_, QStringLiteral("DELETE FROM No_Such_Table")).execute();
        FAIL() << "no error";
    } catch (const DatasetError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("DELETE FROM No_Such_Table"))) << error.what();
        EXPECT_TRUE(error.message().contains(QStringLiteral("no_such_table"), Qt::CaseInsensitive))
            << error.what();
    }
    // Cars has no such column, so the open must fail and name the column as it was declared.
    SqlTable missing(*connection_, QStringLiteral("Cars"), {{QStringLiteral("Colour"), FieldType::ftString}});
    try {
        missing.open();
        FAIL() << "no error";
    } catch (const DatasetError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("no column \u201CColour\u201D"))) << error.what();
    }
    // A failed open leaves the table closed, not half open with fields and no rows.
    EXPECT_FALSE(missing.isOpen());
    // A table's name goes into the SQL text itself, as it cannot be bound like a value. Text that
    // is more than a name is refused by the constructor, before there is anything to open.
    EXPECT_THROW(SqlTable(*connection_, QStringLiteral("Cars; DROP TABLE Cars")), DatasetError);
}

TEST_F(Catalog, WithoutDeclaredFieldsTheTablesColumnsAreUsed) {
    SqlTable cars(*connection_, QStringLiteral("Cars"));
    cars.open();
    EXPECT_EQ(cars.fieldCount(), 5) << cars.fieldNames().join(u',').toStdString();
    // The key column is left out even when the fields come from the table. A field that is not
    // found gives a null pointer here rather than an exception; the next line shows that the
    // lookup ignores case.
    EXPECT_EQ(cars.findField(QStringLiteral("Row_ID")), nullptr);
    EXPECT_NE(cars.findField(QStringLiteral("carname")), nullptr);
}

TEST_F(Catalog, ABatchInsideAnOuterTransactionGoesOrStaysWithIt) {
    {
        SqlTable seed(*connection_, QStringLiteral("Sales_Analysis"), salesFields(),
                      LockMode::BatchOptimistic);
        seed.open();
        appendSale(seed, QStringLiteral("old1.xls"), 1, 1.5);
        appendSale(seed, QStringLiteral("old2.xls"), 2, 2.5);
        seed.updateBatch();
    }
    const QString everyRow = QStringLiteral(
        "SELECT Staff_Name, Week_Commencing, Hours_Worked, Total_Sales FROM Sales_Analysis ORDER BY Row_ID");
    // Whole rows are kept, not just a count, so that a rollback which restored two rows with other
    // values would be noticed.
    const QStringList before = serverRows(everyRow);
    ASSERT_EQ(before.size(), 2);

    // The rollback round has to come first: it compares the table with the two seeded rows, which
    // the commit round replaces for good.
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "rolled back");
        SqlTable sales(*connection_, QStringLiteral("Sales_Analysis"), salesFields(),
                       LockMode::BatchOptimistic);
        sales.open();
        for (const char* name : {"new1.xls", "new2.xls", "new3.xls"})
            appendSale(sales, QString::fromLatin1(name), 3, 3);
        {
            // Without commit() the end of this block rolls the transaction back, and that is the
            // whole difference between the two rounds. The batch must join this transaction, not
            // commit on its own.
            database::Transaction outer(*connection_);
            SqlCommand(*connection_, QStringLiteral("DELETE FROM Sales_Analysis")).execute();
            sales.updateBatch();
            // Counted on the connection that did the work, because another one cannot see
            // uncommitted rows. The delete removed the two old rows and the batch added three.
            EXPECT_EQ(testsupport::rowCount(*connection_, QStringLiteral("Sales_Analysis")), 3);
            if (commit)
                outer.commit();
        }
        if (commit) {
            // Read after the block has ended, so this sees what was really committed. Ordering by
            // Row_ID also shows that the rows were inserted in the order they were appended.
            EXPECT_EQ(serverRows(QStringLiteral("SELECT Staff_Name FROM Sales_Analysis ORDER BY Row_ID")),
                      (QStringList{QStringLiteral("new1.xls"), QStringLiteral("new2.xls"),
                                   QStringLiteral("new3.xls")}));
        } else {
            EXPECT_EQ(serverRows(everyRow), before);
            EXPECT_EQ(serverCount(QStringLiteral("Sales_Analysis")), 2);
        }
    }
}

TEST_F(Catalog, ARefusedBatchInsideAnOuterTransactionLeavesTheOutersWorkStanding) {
    // Committed through a separate connection before the cursor opens, so the outer transaction
    // has a row to delete and that delete can be seen to survive the refused batch.
    serverValue(QStringLiteral("INSERT INTO Sales_Analysis (Staff_Name) VALUES ('old.xls')"));
    // Declared wider than the column, so the server refuses the long name.
    SqlTable sales(*connection_, QStringLiteral("Sales_Analysis"), salesFields(200),
                   LockMode::BatchOptimistic);
    sales.open();
    appendSale(sales, QStringLiteral("first.xls"), 1, 1);
    appendSale(sales, QString(150, u'n'), 2, 2);
    {
        database::Transaction outer(*connection_);
        SqlCommand(*connection_, QStringLiteral("DELETE FROM Sales_Analysis")).execute();
        // Just the batch's own work may be undone here. PostgreSQL refuses further statements in a
        // transaction after an error until it goes back to a savepoint, so the count below also
        // shows that the outer transaction can still be used.
        EXPECT_THROW(sales.updateBatch(), DatasetError);
        EXPECT_EQ(sales.pendingChangeCount(), 2);
        EXPECT_EQ(testsupport::rowCount(*connection_, QStringLiteral("Sales_Analysis")), 0)
            << "the delete stands, the batch's first row is gone";

        // The refused row was appended last. Once mended, both pending rows are sent again inside
        // the same outer transaction, and its commit() makes the delete and the two inserts
        // permanent together.
        sales.last();
        sales.edit();
        sales.fieldByName(QStringLiteral("Staff_Name")).setValue(QStringLiteral("second.xls"));
        sales.post();
        sales.updateBatch();
        outer.commit();
    }
    EXPECT_EQ(serverRows(QStringLiteral("SELECT Staff_Name FROM Sales_Analysis ORDER BY Row_ID")),
              (QStringList{QStringLiteral("first.xls"), QStringLiteral("second.xls")}));
}

TEST_F(Catalog, OpenForAppendHasTheFieldsButNoRowsAndItsBatchAddsToTheTable) {
    const int seeded = serverCount(QStringLiteral("Cars"));
    // With an empty table, a cursor without rows would prove nothing.
    ASSERT_GT(seeded, 0);
    for (const bool declared : {true, false}) {
        SCOPED_TRACE(declared ? "declared fields" : "the table's columns");
        SqlTable cars(*connection_, QStringLiteral("Cars"), declared ? carFields() : QList<FieldDef>{});
        cars.openForAppend();
        EXPECT_TRUE(cars.isOpen());
        EXPECT_EQ(cars.recordCount(), 0);
        EXPECT_EQ(cars.fieldCount(), 5) << cars.fieldNames().join(u',').toStdString();
        EXPECT_NE(cars.findField(QStringLiteral("CarName")), nullptr);
        EXPECT_EQ(cars.findField(QStringLiteral("Row_ID")), nullptr);
    }

    // The cursor shows just the rows appended through it, yet its batch must add to the table
    // rather than replace what is there: with 6 seeded cars the server ends with 8.
    SqlTable cars(*connection_, QStringLiteral("Cars"), carFields(), LockMode::BatchOptimistic);
    cars.openForAppend();
    for (const char* name : {"added1", "added2"}) {
        cars.append();
        cars.fieldByName(QStringLiteral("CarName")).setValue(QString::fromLatin1(name));
        cars.fieldByName(QStringLiteral("Cost")).setValue(QStringLiteral("1234.5678"));
        cars.fieldByName(QStringLiteral("Life")).setValue(24);
        cars.post();
    }
    EXPECT_EQ(serverCount(QStringLiteral("Cars")), seeded);
    cars.updateBatch();
    EXPECT_EQ(serverCount(QStringLiteral("Cars")), seeded + 2) << "added to what the table held";
    EXPECT_EQ(serverValue(QStringLiteral("SELECT COUNT(*) FROM Cars WHERE CarName = 'added2' AND Life = 24"))
                  .toInt(),
              1);

    // The sent rows know their server rows: a later change in the same cursor finds its row.
    cars.first();
    cars.edit();
    cars.fieldByName(QStringLiteral("Life")).setValue(48);
    cars.post();
    cars.updateBatch();
    EXPECT_EQ(serverValue(QStringLiteral("SELECT Life FROM Cars WHERE CarName = 'added1'")).toInt(), 48);

    // Opened the ordinary way again, the cursor reads every row.
    cars.close();
    // The append-only way of opening holds for that one open and must not carry over: this reads
    // the seeded cars and the two added ones.
    cars.open();
    EXPECT_EQ(cars.recordCount(), seeded + 2);
}

TEST_F(Catalog, OpenForAppendRefusesAMissingColumnAsOpenDoes) {
    const QList<FieldDef> fields{{QStringLiteral("CarName"), FieldType::ftString, 20},
                                 {QStringLiteral("Colour"), FieldType::ftString, 20}};
    QString fromOpen;
    try {
        SqlTable(*connection_, QStringLiteral("Cars"), fields).open();
        FAIL() << "opened without the column";
    } catch (const DatasetError& error) {
        // Kept so that the append-only open can be held to the very same message; the two ways of
        // opening should not differ in how they report a missing column.
        fromOpen = error.message();
    }
    SqlTable cars(*connection_, QStringLiteral("Cars"), fields, LockMode::BatchOptimistic);
    try {
        cars.openForAppend();
        FAIL() << "opened without the column";
    } catch (const DatasetError& error) {
        EXPECT_EQ(error.message(), fromOpen);
        EXPECT_TRUE(error.message().contains(QStringLiteral("no column \u201CColour\u201D"))) << error.what();
    }
    EXPECT_FALSE(cars.isOpen());

    // The failed append-only open leaves an ordinary open reading rows once the column is there.
    SqlCommand(*connection_, QStringLiteral("ALTER TABLE Cars ADD COLUMN Colour VARCHAR(20)")).execute();
    cars.open();
    EXPECT_EQ(cars.recordCount(), serverCount(QStringLiteral("Cars")));
    // Equal counts alone would also hold for an empty table. This makes sure rows were really
    // read, which a leftover append-only state would prevent.
    EXPECT_GT(cars.recordCount(), 0);
}

#if !WB_TEST_BACKEND_POSTGRES
// A write the system refuses part way through a batch (here the process's file size limit, EFBIG; the
// command's tests fill a real disk): the message names the catalog's file and the system's cause, the changes
// stay pending, and the file is whole on its own, with no journal beside it for a copy or a backup to need.
TEST_F(Catalog, AFailedWriteLeavesTheCatalogFileWholeWithoutItsJournal) {
    SqlTable sales(*connection_, QStringLiteral("Sales_Analysis"), salesFields(), LockMode::BatchOptimistic);
    sales.open();
    constexpr int kRows = 60000; // more than SQLite's page cache holds: pages go to the file before COMMIT
    for (int i = 0; i < kRows; ++i)
        appendSale(sales, QStringLiteral("book%1.xls").arg(i % 50), i, i);
    const QString file = target_.sqliteFile;
    // The old limits are kept to be put back later. Lowering just the soft limit allows that,
    // because a process may raise it again up to its hard limit without special rights.
    rlimit unlimited{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    rlimit limited = unlimited;
    // Leaves the file 256 KiB to grow, far less than 60000 rows need, so the failure comes in the
    // middle of the batch.
    limited.rlim_cur = rlim_t(QFileInfo(file).size() + 256 * 1024);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails rather than kills
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    QString message;
    try {
        // If nothing is thrown, message stays empty and the pattern below fails. A FAIL() at this
        // point would return from the test with the limit still lowered, and the limit applies to
        // the whole process.
        sales.updateBatch();
    } catch (const dataset::BatchRefused& refused) {
        message = refused.message();
        // Unlike a name that is too long, this failure is not the doing of a row, so there is none
        // for the caller to mend.
        EXPECT_FALSE(refused.rowAtFault());
    }
    ::setrlimit(RLIMIT_FSIZE, &unlimited);
    // The limit is raised before the signal's old handling returns; the other way round, a write
    // in between could still end the process.
    std::signal(SIGXFSZ, previous);
    // The path is escaped because it may contain characters with a meaning in a pattern, such as
    // the dot. The change number is left open as \d+, since the write fails wherever SQLite
    // happens to move pages to the file.
    const QRegularExpression whole(
        QStringLiteral(
            "^Cannot send the pending changes of table \u201CSales_Analysis\u201D to the database file \u201C%1\u201D: "
            "disk I/O error \\(File too large\\) \\(at pending change \\d+ of %2\\)\\. Nothing was "
            "sent; all %2 changes are still pending\\.$")
            .arg(QRegularExpression::escape(file), QString::number(kRows)));
    EXPECT_TRUE(whole.match(message).hasMatch()) << message.toStdString();
    EXPECT_EQ(sales.pendingChangeCount(), kRows);
    // A journal left behind would mean that the file still needs it to undo the half-written
    // batch.
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-journal")));

    const QString copy = scratch_.file(QStringLiteral("copy.sqlite"));
    // Just the database file is copied, as a plain backup would do. The copy then has to pass
    // SQLite's own check and hold no rows, which shows that the pages written before the failure
    // were undone in the file itself.
    ASSERT_TRUE(QFile::copy(file, copy));
    DatabaseConnection alone({QString(), QStringLiteral("Quillet"), copy});
    alone.open();
    QSqlQuery check(alone.database());
    ASSERT_TRUE(check.exec(QStringLiteral("PRAGMA integrity_check")) && check.next());
    EXPECT_EQ(check.value(0).toString(), QStringLiteral("ok"));
    EXPECT_EQ(testsupport::rowCount(alone, QStringLiteral("Sales_Analysis")), 0);
}
#endif

#if WB_TEST_BACKEND_POSTGRES
// A batch whose COMMIT loses the connection (the server process ends at the COMMIT, as when the server stops
// then) cannot say that nothing was sent: it says the outcome is unknown and keeps the changes pending.
TEST_F(Catalog, ABatchWhoseCommitLosesTheConnectionSaysTheOutcomeIsUnknown) {
    connection_->open();
    // This build can also run against a server that is not PostgreSQL, where the trigger below
    // could not be created.
    if (connection_->dialect() != database::Dialect::Postgres)
        GTEST_SKIP() << "the server process is ended at COMMIT by a PostgreSQL trigger";
    // The trigger is deferred, so the inserts succeed and it runs at COMMIT, where it ends its own
    // server session. The client therefore loses the connection while waiting for the answer to
    // COMMIT, not during an insert.
    for (const QString& sql :
         {QStringLiteral("CREATE FUNCTION end_session() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN PERFORM "
                         "pg_terminate_backend(pg_backend_pid()); RETURN NULL; END $$"),
          QStringLiteral("CREATE CONSTRAINT TRIGGER end_session AFTER INSERT ON Sales_Analysis DEFERRABLE "
                         "INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION end_session()")})
        ASSERT_EQ(pg_->run(sql), QString());
    SqlTable sales(*connection_, QStringLiteral("Sales_Analysis"), salesFields(), LockMode::BatchOptimistic);
    sales.open();
    for (int i = 1; i <= 3; ++i)
        appendSale(sales, QStringLiteral("book%1.xls").arg(i), i, i);
    QString message;
    try {
        sales.updateBatch();
    } catch (const DatasetError& error) {
        message = error.message();
    }
    const QString start =
        QStringLiteral("The connection to the %1 was lost during COMMIT: ").arg(target_.describe());
    const QString end =
        QStringLiteral(" The server may or may not have kept the changes of table \u201CSales_Analysis\u201D. "
                       "They are still pending here; open the table again to see what it holds "
                       "before sending them again.");
    // The words between start and end are the reason given for the lost connection and are not
    // compared.
    EXPECT_TRUE(message.startsWith(start) && message.endsWith(end)) << message.toStdString();
    // The changes stay pending so that no work is lost, but sending them again blindly could store
    // the three rows twice if the server had kept them.
    EXPECT_EQ(sales.pendingChangeCount(), 3);
}
#endif
