#pragma once
// The SQL a catalog server speaks where the back ends differ: creating the tables, savepoints, and how an
// insert hands back the keys it drew. Known when the connection opens (an ODBC source may be any server).

#include <QSqlDatabase>
#include <QString>

namespace database {

enum class Dialect { Sqlite, Postgres, MariaDb, SqlServer };

// "SQLite", "PostgreSQL", "MariaDB/MySQL", "SQL Server".
QString dialectName(Dialect dialect);

// Asks the server behind an open ODBC connection what it is; throws DatabaseError naming `where` for a
// server of another kind.
Dialect detectOdbcDialect(QSqlDatabase& db, const QString& where);

// Savepoints: SQL Server names them with SAVE/ROLLBACK TRANSACTION and has no release (empty text).
QString savepointSql(Dialect dialect, const QString& name);
QString rollbackToSavepointSql(Dialect dialect, const QString& name);
QString releaseSavepointSql(Dialect dialect, const QString& name);

} // namespace database
