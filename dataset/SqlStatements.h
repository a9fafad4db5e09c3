#pragma once
// The text of the statements the data layer builds on a table. Names go in unquoted: they were checked as
// plain identifiers when the table was declared.

#include "database/Dialect.h"
#include "dataset/Field.h"

#include <QList>
#include <QString>
#include <cstddef>

namespace dataset {

// "A, B, C": the fields' names in order.
QString columnList(const QList<FieldDef>& fields);

// "INSERT INTO table (A, B) VALUES (?, ?), (?, ?)…" for `rows` rows of parameters, then " RETURNING key"
// when a key column is given (SQL Server: "OUTPUT inserted.key" before VALUES; MariaDB: none, the keys are
// LAST_INSERT_ID() onwards).
QString insertStatement(const QString& table, const QList<FieldDef>& fields, std::size_t rows = 1,
                        const QString& returning = {}, database::Dialect dialect = database::Dialect::Sqlite);

} // namespace dataset
