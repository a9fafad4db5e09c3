/*
 * Keeps the names, columns and display strings of the shared catalog in one place and builds the
 * table and command objects from them. The make functions take their names, fields and SQL from
 * the plain functions above them, so a change there reaches the objects too. They pass on the
 * caller's connection and give the caller ownership of the result.
 */
#include "common/data/DataSources.h"

#include "dataset/ConnectionStringSyntax.h"

namespace commondata {

using dataset::FieldDef;
using dataset::FieldType;

// The host is quoted as a single value, so a semicolon in it cannot start another key.
QString quilletConnectionString(const QString& host) {
    return QStringLiteral(
               "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;User ID=sa;"
               "Initial Catalog=Quillet;Data Source=") +
           dataset::connectionStringValue(host);
}

// Differs from the Quillet string in having no User ID key.
QString brannockConnectionString(const QString& host) {
    return QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
                          "Initial Catalog=Quillet;Data Source=") +
           dataset::connectionStringValue(host);
}

QString salesAnalysisTableName() {
    return QStringLiteral("Sales_Analysis");
}

QString carsTableName() {
    return QStringLiteral("Cars");
}

// Has no WHERE clause: running it empties the table.
QString deleteExistingRecordsSql() {
    return QStringLiteral("DELETE FROM Sales_Analysis");
}

// After the type come size, precision and scale. The 0 for Total_Sales is thus the size, and 19
// digits with 4 decimals leave 15 before the point.
QList<FieldDef> salesAnalysisFields() {
    return {
        FieldDef{QStringLiteral("Staff_Name"), FieldType::ftString, 100},
        FieldDef{QStringLiteral("Week_Commencing"), FieldType::ftDateTime},
        FieldDef{QStringLiteral("Hours_Worked"), FieldType::ftFloat},
        FieldDef{QStringLiteral("Total_Sales"), FieldType::ftBCD, 0, 19, 4},
    };
}

QList<FieldDef> carsFields() {
    return {
        FieldDef{QStringLiteral("CarName"), FieldType::ftString, 20},
        FieldDef{QStringLiteral("Cost"), FieldType::ftBCD, 0, 19, 4},
        FieldDef{QStringLiteral("Salvage"), FieldType::ftBCD, 0, 19, 4},
        FieldDef{QStringLiteral("Life"), FieldType::ftInteger},
        FieldDef{QStringLiteral("Month_ID"), FieldType::ftInteger},
    };
}

// Batch locking lets a caller post many rows and send them together with updateBatch.
std::unique_ptr<dataset::SqlTable> makeSalesAnalysisTable(database::DatabaseConnection& connection) {
    return std::make_unique<dataset::SqlTable>(connection, salesAnalysisTableName(), salesAnalysisFields(),
                                               dataset::LockMode::BatchOptimistic);
}

std::unique_ptr<dataset::SqlTable> makeCarsTable(database::DatabaseConnection& connection) {
    return std::make_unique<dataset::SqlTable>(connection, carsTableName(), carsFields(),
                                               dataset::LockMode::Optimistic);
}

// Building the command deletes nothing; the rows go when the caller runs execute().
std::unique_ptr<dataset::SqlCommand> makeDeleteExistingRecords(database::DatabaseConnection& connection) {
    return std::make_unique<dataset::SqlCommand>(connection, deleteExistingRecordsSql());
}

} // namespace commondata
