#pragma once
// The names a SQL text may use as tables: bracketed, quoted and bare identifiers, string literals and
// comments left out. A guess made before SQLite reads the statement, so that the sheets several tables need
// can be read at once; it may name more than the statement uses (a column with a sheet's name), never fewer.

#include <QString>
#include <QStringList>

namespace provider {

QStringList tableMentions(const QString& sql);

// Whether a SQL text may ask for every column of a table: a "*" where a column list stands ("SELECT *",
// "t.*", ", *"), as opposed to "COUNT(*)" or a product. A guess as tableMentions is, erring towards yes.
bool mentionsEveryColumn(const QString& sql);

} // namespace provider
