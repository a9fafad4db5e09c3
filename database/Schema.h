#pragma once
// The catalog's tables, created on first connection to any back end.

#include "database/Dialect.h"

#include <QSqlDatabase>

namespace database {

// Creates Sales_Analysis and Cars when missing (Cars with its starting rows), in one transaction.
// Throws DatabaseError naming what failed; an existing table is left as it is.
void ensureSchema(QSqlDatabase& db, Dialect dialect, const QString& where);

// True when the table exists (names compared without regard to case).
bool tableExists(QSqlDatabase& db, Dialect dialect, const QString& table, const QString& where);

} // namespace database
