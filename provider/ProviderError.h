#pragma once
// Exceptions of the workbook provider. Messages are UTF-8 sentences meant for the user.

#include <QString>
#include <stdexcept>

namespace provider {

class ProviderError : public std::runtime_error {
public:
    explicit ProviderError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// SQLite refused or failed a statement; carries SQLite's own message and the statement text.
class SqlError : public ProviderError {
public:
    SqlError(const QString& sqliteMessage, const QString& sql)
        : ProviderError(QStringLiteral("%1 (in the SQL \u201C%2\u201D)").arg(sqliteMessage, sql))
        , sqliteMessage_(sqliteMessage)
        , sql_(sql) {}
    const QString& sqliteMessage() const { return sqliteMessage_; }
    const QString& sql() const { return sql_; }

private:
    QString sqliteMessage_;
    QString sql_;
};

} // namespace provider
