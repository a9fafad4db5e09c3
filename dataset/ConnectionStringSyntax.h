#pragma once
// The syntax of connection strings: key=value pairs separated by ";". A value that holds a ";" or a quote,
// or starts with a space, goes in double quotes, or in single quotes when it holds a double quote; the
// enclosing quote is doubled wherever it occurs inside. A file name therefore cannot add keys of its own.

#include <QString>
#include <vector>

namespace dataset {

struct ConnectionStringPair {
    QString key; // trimmed, as written
    QString value;
};

// The pairs in order, quotes removed. Throws std::invalid_argument when a part has no "=", a quote is not
// closed, text follows a closing quote, or a key is given twice (a second "Data Source" would otherwise
// overrule the first). Messages name keys and positions, never a value: a value may be a password.
std::vector<ConnectionStringPair> splitConnectionString(const QString& text);

// The value as it is written after "key=": unchanged when nothing in it needs quotes.
QString connectionStringValue(const QString& value);

// Throws std::invalid_argument with why, after "Invalid connection string: ".
[[noreturn]] void invalidConnectionString(const QString& why);

} // namespace dataset
