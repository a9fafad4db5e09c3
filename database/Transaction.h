#pragma once
// One unit of work on the catalog: everything done on the connection while it lives is committed together
// or not at all. Inside another, it becomes a savepoint of that one, so a batch can join a larger unit.

#include "database/DatabaseConnection.h"

namespace database {

class Transaction {
public:
    // Throws DatabaseError naming the catalog when the server will not start one.
    explicit Transaction(DatabaseConnection& connection);
    // Rolls back when neither commit() nor rollback() was called.
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Throws DatabaseError when the server refuses, or when the connection was closed meanwhile (the
    // server then dropped the work).
    void commit();
    void rollback();

private:
    void run(const QString& sql, const QString& what);

    // Whether the connection was closed since this began (the unit ended with it).
    bool lost() const { return connection_.session_ != session_; }

    DatabaseConnection& connection_;
    int depth_ = 0; // 0: the transaction itself; more: a savepoint within it
    int session_ = 0;
    bool open_ = true;
};

} // namespace database
