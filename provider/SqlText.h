#pragma once
// Small pieces of SQL text the provider builds or looks at.

#include <QString>
#include <vector>

namespace provider {

// "SELECT * FROM [name]"; a name holding "]" cannot go between brackets and goes in double quotes
// ("a""b" for a double quote inside).
QString selectAllFrom(const QString& tableName);

// An identifier in double quotes, inner double quotes doubled.
QString quoteIdentifier(const QString& name);

// A word of a statement outside parentheses, strings, quoted names and comments.
struct SqlWord {
    QString upper; // the word in capitals
    qsizetype position = 0;
};

// The words of `sql` at the outermost level, in order; what lies inside parentheses is skipped.
std::vector<SqlWord> topLevelWords(const QString& sql);

} // namespace provider
