#pragma once
// Where the catalog lives: an ODBC data source when one is set, else a PostgreSQL host when one is set, else
// an embedded file.

#include <QString>

namespace database {

// MariaDb: a connection string that names MariaDB's or MySQL's ODBC driver is served by Qt's own MySQL
// driver, with the same keys (Debian's Connector/ODBC 3.1 corrupts the text parameters Qt's ODBC driver binds).
enum class Backend { Sqlite, Postgres, Odbc, MariaDb };

// Everything a connection needs to find the catalog; carries no password.
struct ConnectionTarget {
    QString host;       // PostgreSQL host name or socket folder ("/..."); empty = embedded SQLite
    QString catalog;    // database name on the server
    QString sqliteFile; // file of the embedded catalog
    // An ODBC data source name, or a driver connection string ("Driver=MariaDB Unicode;Server=…;Database=…")
    // that names the catalog itself; when set it wins over host.
    QString odbc = {};
    // Which setting chose the host, for messages: "QUILLET_DB_HOST", or the settings key "database/host"
    // with settingsFile; empty for a target made otherwise.
    QString hostSetting{};
    QString settingsFile{};

    Backend backend() const;
    // "database “Quillet” on host “db1”", "database file “/…/Quillet.sqlite”" or "ODBC data source “…”",
    // for messages.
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
    // QUILLET_DB_ODBC, else the shared settings key "database/odbc": a data source name or a driver
    // connection string; empty = no ODBC.
    static QString odbcConnection();
    // <GenericDataLocation>/workbooks/<catalog>.sqlite
    static QString sqliteFilePath(const QString& catalog = catalogName());
    static ConnectionTarget target(const QString& catalog = catalogName());
};

} // namespace database
