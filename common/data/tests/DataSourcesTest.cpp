/*
 * Checks the shared catalog definitions, first as plain values and then against a real database.
 * The first tests compare connection strings and declared fields with fixed texts, so a change to
 * a definition has to be repeated here. The last one connects to an embedded catalog in a scratch
 * folder and takes the tables and the delete command through a full cycle of adding, sending and
 * clearing rows.
 */
#include "common/data/DataSources.h"

#include "dataset/ConnectionStringSyntax.h"
#include "testsupport/TestPaths.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

using dataset::FieldType;
using dataset::LockMode;

TEST(DataSources, ConnectionStringsNameTheCatalogAndNoSecret) {
    EXPECT_EQ(
        commondata::quilletConnectionString(QStringLiteral("SRV1")),
        QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;User ID=sa;"
                       "Initial Catalog=Quillet;Data Source=SRV1"));
    EXPECT_EQ(commondata::brannockConnectionString(QStringLiteral("SRV1")),
              QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
                             "Initial Catalog=Quillet;Data Source=SRV1"));
    // An empty host must not bring in a password key either.
    EXPECT_FALSE(commondata::quilletConnectionString(QString()).contains(QStringLiteral("Password")));
    EXPECT_EQ(commondata::deleteExistingRecordsSql(), QStringLiteral("DELETE FROM Sales_Analysis"));
}

// A host name is one value however it is spelt: it cannot add keys to the string.
TEST(DataSources, HostNameCannotAddKeys) {
    // Holds a semicolon, both kinds of quote and two key names, so careless quoting would show up
    // as extra pairs.
    const QString host = QStringLiteral("srv;Integrated Security=\"x\";Password='y'");
    for (const QString& text :
         {commondata::quilletConnectionString(host), commondata::brannockConnectionString(host)}) {
        const auto pairs = dataset::splitConnectionString(text);
        ASSERT_FALSE(pairs.empty());
        // Data Source is the last key written, so anything the host managed to add would come
        // after it and take its place here.
        EXPECT_EQ(pairs.back().key, QStringLiteral("Data Source"));
        EXPECT_EQ(pairs.back().value, host);
        for (const auto& pair : pairs)
            EXPECT_NE(pair.key, QStringLiteral("Password")) << text.toStdString();
    }
}

TEST(DataSources, DeclaredFieldsInTableOrder) {
    QStringList sales;
    for (const auto& f : commondata::salesAnalysisFields())
        sales << f.name;
    // One comparison covers the names, their number and their order.
    EXPECT_EQ(sales.join(u','), QStringLiteral("Staff_Name,Week_Commencing,Hours_Worked,Total_Sales"));
    const auto salesFields = commondata::salesAnalysisFields();
    EXPECT_EQ(salesFields[0].size, 100);
    EXPECT_EQ(salesFields[1].type, FieldType::ftDateTime);
    EXPECT_EQ(salesFields[2].type, FieldType::ftFloat);
    EXPECT_EQ(salesFields[3].type, FieldType::ftBCD);
    EXPECT_EQ(salesFields[3].precision, 19);
    EXPECT_EQ(salesFields[3].scale, 4);

    QStringList cars;
    for (const auto& f : commondata::carsFields())
        cars << f.name + QLatin1Char(':') + dataset::fieldTypeName(f.type);
    EXPECT_EQ(cars.join(u','), QStringLiteral("CarName:ftString,Cost:ftBCD,Salvage:ftBCD,Life:ftInteger,"
                                              "Month_ID:ftInteger"));
    EXPECT_EQ(commondata::carsFields()[0].size, 20);
}

// The weekly transfer's path on the embedded catalog: empty the table, open it, add rows, one batch.
TEST(DataSources, TablesAndCommandWorkTogether) {
    // Declared before the connection and therefore destroyed after it, so the database file is no
    // longer in use when the folder goes.
    testsupport::ScratchDir scratch;
    database::DatabaseConnection connection(database::ConnectionTarget{
        {}, QStringLiteral("Quillet"), scratch.file(QStringLiteral("Quillet.sqlite"))});
    ASSERT_TRUE(database::connectWhileBuilding(connection,
                                               [](const QString& m) { ADD_FAILURE() << m.toStdString(); }));
    auto sales = commondata::makeSalesAnalysisTable(connection);
    auto cars = commondata::makeCarsTable(connection);
    auto deleteAll = commondata::makeDeleteExistingRecords(connection);
    EXPECT_EQ(sales->lockMode(), LockMode::BatchOptimistic);
    EXPECT_EQ(cars->lockMode(), LockMode::Optimistic);
    EXPECT_EQ(deleteAll->commandText(), QStringLiteral("DELETE FROM Sales_Analysis"));

    sales->open();
    for (int week = 0; week < 3; ++week) {
        sales->append();
        // Spelt in lower case on purpose of the lookup: field names are found whatever their case.
        sales->fieldByName(QStringLiteral("staff_name")).setValue(QStringLiteral("anne.xls"));
        // The three weeks begin on 2, 9 and 16 January 2006.
        sales->fieldByName(QStringLiteral("Week_Commencing"))
            .setValue(QDateTime(QDate(2006, 1, 2 + 7 * week), {}));
        sales->fieldByName(QStringLiteral("Hours_Worked")).setValue(37.5);
        // For week 1 this has five decimals where the column is declared with four, so posting has
        // to cope with the excess.
        sales->fieldByName(QStringLiteral("Total_Sales")).setValue(100.00005 * week);
        sales->post();
    }
    sales->updateBatch();
    EXPECT_EQ(sales->recordCount(), 3);
    deleteAll->execute();
    // The delete ran as a separate command, past the open table; closing and opening again makes
    // it read the rows afresh.
    sales->close();
    sales->open();
    EXPECT_EQ(sales->recordCount(), 0);

    cars->open();
    // No car was added here: the rows come with the newly built catalog, and the check leaves room
    // for more than six.
    EXPECT_GE(cars->recordCount(), 6);
}
