/*
 * Parses an ODBC connection string into a map with lower-case keys in one pass over its
 * characters, with two flags that tell whether it is inside a key or inside braces. Text without
 * '=' is stored whole under dsn.
 */
#include "database/OdbcConnectionString.h"

namespace database {

OdbcConnectionString::OdbcConnectionString(const QString& text) {
    if (!text.contains(u'=')) {
        dataSourceName_ = true;
        values_.insert(QStringLiteral("dsn"), text.trimmed());
        return;
    }
    QString key, value;
    bool inKey = true, inBraces = false;
    const auto finish = [&] {
        if (!key.trimmed().isEmpty())
            values_.insert(key.trimmed().toLower(), value.trimmed());
        key.clear();
        value.clear();
        inKey = true;
    };
    for (const QChar c : text) {
        if (inBraces) {
            if (c == u'}')
                inBraces = false;
            else
                value += c;
        } else if (c == u';') {
            finish();
        } else if (inKey) {
            if (c == u'=')
                inKey = false;
            else
                key += c;
        } else if (c == u'{' && value.trimmed().isEmpty()) {
            // A brace quotes only at the start of a value; the ';' in {a;b} then does not end the
            // pair.
            inBraces = true;
        } else {
            value += c;
        }
    }
    // The last pair needs no closing ';'. After a trailing one the key is empty, and finish adds
    // nothing.
    finish();
}

bool OdbcConnectionString::namesMariaDbDriver() const {
    const QString driver = value(QStringLiteral("driver"));
    return driver.contains(QStringLiteral("mariadb"), Qt::CaseInsensitive) ||
           driver.contains(QStringLiteral("mysql"), Qt::CaseInsensitive);
}

} // namespace database
