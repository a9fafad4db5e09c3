#pragma once
// The fixed settings and table definitions of the catalog that the programs share.

#include "database/DatabaseConnection.h"
#include "dataset/Field.h"
#include "dataset/SqlCommand.h"
#include "dataset/SqlTable.h"

#include <QList>
#include <QString>
#include <memory>

namespace commondata {

// Connection strings for display and trace only: they hold no secret and connect nothing.
QString quilletConnectionString(const QString& host);
QString brannockConnectionString(const QString& host);

QString salesAnalysisTableName();
QString carsTableName();
// "DELETE FROM Sales_Analysis"
QString deleteExistingRecordsSql();

// Declared fields, in table order.
QList<dataset::FieldDef> salesAnalysisFields();
QList<dataset::FieldDef> carsFields();

// Sales_Analysis with batch-optimistic locking, Cars with optimistic locking; both closed.
std::unique_ptr<dataset::SqlTable> makeSalesAnalysisTable(database::DatabaseConnection& connection);
std::unique_ptr<dataset::SqlTable> makeCarsTable(database::DatabaseConnection& connection);
std::unique_ptr<dataset::SqlCommand> makeDeleteExistingRecords(database::DatabaseConnection& connection);

} // namespace commondata
