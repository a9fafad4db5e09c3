#pragma once
// Where the catalog lives: the server's host name is the one setting; without it, an embedded file.

#include <QString>

namespace database {

enum class Backend { Sqlite, Postgres };

// Everything a connection needs to find the catalog; carries no password.
struct ConnectionTarget {
    QString host;       // PostgreSQL host name or socket folder ("/..."); empty = embedded SQLite
    QString catalog;    // database name on the server
    QString sqliteFile; // file of the embedded catalog
    // Which setting chose the host, for messages: "QUILLET_DB_HOST", or the settings key "database/host"
    // with settingsFile; empty for a target made otherwise.
    QString hostSetting{};
    QString settingsFile{};

    Backend backend() const { return host.isEmpty() ? Backend::Sqlite : Backend::Postgres; }
    // "database 'Quillet' on host 'db1'" or "database file '/…/Quillet.sqlite'", for messages.
    QString describe() const;
    // For a server that cannot be reached: which setting named it and how to go back to the embedded
    // catalog (", which QUILLET_DB_HOST names" and "Unset QUILLET_DB_HOST to use …"); empty when unknown.
    QString hostOrigin() const;
    QString withoutHost() const;
};

class DatabaseSettings {
public:
    static QString catalogName() { return QStringLiteral("Quillet"); }
    // QUILLET_DB_HOST, else the shared settings key "database/host"; empty = embedded SQLite.
    static QString hostName();
    static void setHostName(const QString& host);
    // <GenericDataLocation>/workbooks/<catalog>.sqlite
    static QString sqliteFilePath(const QString& catalog = catalogName());
    static ConnectionTarget target(const QString& catalog = catalogName());
};

} // namespace database
