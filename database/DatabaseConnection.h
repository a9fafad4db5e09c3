#pragma once
// One connection to the catalog, with its own Qt connection name; tables and commands share it.

#include "database/DatabaseSettings.h"
#include "database/Dialect.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace database {

class DatabaseConnection {
public:
    explicit DatabaseConnection(ConnectionTarget target = DatabaseSettings::target());
    ~DatabaseConnection();
    DatabaseConnection(const DatabaseConnection&) = delete;
    DatabaseConnection& operator=(const DatabaseConnection&) = delete;

    // Connects and creates missing tables. Throws DatabaseError naming the host or file and the
    // driver's reason; the connection then stays closed. Does nothing when already connected.
    void open();
    void close();
    bool isConnected() const;
    void setConnected(bool connected);
    // What tables and commands call before they work: connects again when closed.
    void ensureConnected() { open(); }

    // After a transaction of the embedded catalog was rolled back: makes sure the rollback has reached the
    // file, so that it is whole on its own. SQLite that failed to write (a full disk) leaves its journal
    // beside the file and plays it back only when the file is next read; this reads it, and connects
    // anew when the journal still stays. Does nothing on a server, and never throws.
    void settleRollback();
    // Whether the server still answers on this connection (after a failure, to tell a lost connection).
    bool answers() const;

    QSqlDatabase database() const;
    const QString& connectionName() const { return connectionName_; }
    const ConnectionTarget& target() const { return target_; }
    Backend backend() const { return target_.backend(); }
    // The SQL the server speaks; for an ODBC source known once connected.
    Dialect dialect() const { return dialect_; }

private:
    friend class Transaction;


    ConnectionTarget target_;
    QString connectionName_;
    Dialect dialect_ = Dialect::Sqlite;
    int transactionDepth_ = 0; // units of work open on the connection (database/Transaction.h)
    int session_ = 0;          // counts closes: a unit begun before one ended with it
};

// A Qt connection for the target, configured as the catalog's connections are and not yet open, for callers
// that need the server without the catalog's tables (creating a catalog). Throws DatabaseError for a missing
// Qt driver or a password in an ODBC connection string.
QSqlDatabase addServerDatabase(const ConnectionTarget& target, const QString& connectionName);

// What a window does while it is built: try to connect; on failure hand the message to onError and
// leave the connection closed (a later table open or command tries again). Returns whether connected.
bool connectWhileBuilding(DatabaseConnection& connection, const std::function<void(const QString&)>& onError);

} // namespace database
