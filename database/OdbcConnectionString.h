#pragma once
// An ODBC connection string as the driver manager reads it: "Driver={MariaDB Unicode};Server=db1;Port=3306",
// key=value pairs split at semicolons, a value in braces taken whole; keys without regard to case. A bare
// name without '=' is a data source name.

#include <QMap>
#include <QString>

namespace database {

class OdbcConnectionString {
public:
    explicit OdbcConnectionString(const QString& text);

    bool isDataSourceName() const { return dataSourceName_; }
    // The value of a key (any letter case), braces removed; empty when absent.
    QString value(const QString& key) const { return values_.value(key.toLower()); }
    bool has(const QString& key) const { return values_.contains(key.toLower()); }
    // PWD or Password: a secret that the programs must neither keep nor show.
    bool holdsPassword() const { return has(QStringLiteral("pwd")) || has(QStringLiteral("password")); }
    // The driver is MariaDB's or MySQL's own.
    bool namesMariaDbDriver() const;

private:
    QMap<QString, QString> values_;
    bool dataSourceName_ = false;
};

} // namespace database
