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

// A change a workbook table refuses before anything reaches the file: a value its column cannot hold, a row
// it has no room for, a delete that would move cells outside its range. Nothing was written.
class ChangeRefused : public ProviderError {
public:
    using ProviderError::ProviderError;
};

// SQLite refused or failed a statement; carries SQLite's own message and the statement text, and `detail`
// (what the workbook offers instead) between them. When a workbook table made SQLite fail (a refused change,
// a damaged sheet, a read-only workbook), the SqlError is thrown with that exception nested in it
// (std::throw_with_nested): std::rethrow_if_nested gives it back, its type kept.
class SqlError : public ProviderError {
public:
    SqlError(const QString& sqliteMessage, const QString& sql, const QString& detail = {})
        : ProviderError(QStringLiteral("%1 (in the SQL \u201C%2\u201D)")
                            .arg(detail.isEmpty() ? sqliteMessage
                                                  : sqliteMessage + QStringLiteral(" (") + detail + u')',
                                 sql))
        , sqliteMessage_(sqliteMessage)
        , sql_(sql) {}
    const QString& sqliteMessage() const { return sqliteMessage_; }
    const QString& sql() const { return sql_; }

private:
    QString sqliteMessage_;
    QString sql_;
};

} // namespace provider
