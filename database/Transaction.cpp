#include "database/Transaction.h"

#include "database/DatabaseError.h"
#include "database/DriverReason.h"

#include <QSqlError>
#include <QSqlQuery>

namespace database {

namespace {

// A reason as a sentence of its own, for messages that go on after it.
QString sentence(const QString& reason) {
    return reason.isEmpty() || QStringLiteral(".?!").contains(reason.back()) ? reason : reason + u'.';
}

QString savepoint(int depth) {
    return QStringLiteral("unit_%1").arg(depth);
}

} // namespace

Transaction::Transaction(DatabaseConnection& connection)
    : connection_(connection) {
    connection_.ensureConnected();
    depth_ = connection_.transactionDepth_;
    session_ = connection_.session_;
    if (depth_ == 0) {
        QSqlDatabase db = connection_.database();
        if (!db.transaction())
            throw DatabaseError(QStringLiteral("Cannot start a transaction on the %1: %2")
                                    .arg(connection_.target().describe(), driverReason(db, db.lastError())));
        // An ODBC driver may begin the server's transaction only with the first statement it recognises as
        // work, after a savepoint that then had no transaction to belong to.
        if (connection_.backend() == Backend::Odbc)
            run(QStringLiteral("SELECT 1"), QStringLiteral("start a transaction"));
    } else {
        run(savepointSql(connection_.dialect(), savepoint(depth_)), QStringLiteral("start a transaction"));
    }
    ++connection_.transactionDepth_;
}

Transaction::~Transaction() {
    if (open_) {
        // An exception leaving a destructor would end the program.
        try {
            rollback();
        } catch (...) {
            // Already failing: the server drops an unfinished transaction with the connection anyway.
        }
    }
}

void Transaction::run(const QString& sql, const QString& what) {
    if (sql.isEmpty())
        return; // a step this server does not have (SQL Server releases no savepoint)
    // Qt closes a connection the server dropped; a statement on it would only add Qt's warning.
    if (!connection_.database().isOpen())
        throw DatabaseError(QStringLiteral("Cannot %1 on the %2: the connection to it was lost")
                                .arg(what, connection_.target().describe()));
    QSqlQuery query(connection_.database());
    if (!query.exec(sql))
        throw DatabaseError(QStringLiteral("Cannot %1 on the %2: %3")
                                .arg(what, connection_.target().describe(),
                                     driverReason(connection_.database(), query.lastError())));
}

void Transaction::commit() {
    if (!open_)
        return;
    open_ = false;
    if (lost())
        throw DatabaseError(QStringLiteral("Cannot commit on the %1: the connection was closed, and the work "
                                           "with it")
                                .arg(connection_.target().describe()));
    --connection_.transactionDepth_;
    if (depth_ > 0) {
        run(releaseSavepointSql(connection_.dialect(), savepoint(depth_)), QStringLiteral("commit"));
        return;
    }
    QSqlDatabase db = connection_.database();
    // Lost before the COMMIT went: the server dropped the work, and nothing is unknown.
    if (!db.isOpen())
        throw DatabaseError(QStringLiteral("Cannot commit on the %1: the connection to it was lost, and the "
                                           "work with it")
                                .arg(connection_.target().describe()));
    if (!db.commit()) {
        const QString reason = driverReason(db, db.lastError());
        const QString where = connection_.target().describe();
        // A server that refused the commit still answers, and has dropped the work. One that no longer does
        // may have written the commit before the connection went: nothing here can tell.
        if (connection_.backend() != Backend::Sqlite && !connection_.answers()) {
            connection_.close();
            throw CommitOutcomeUnknown(QStringLiteral("The connection to the %1 was lost during COMMIT: %2")
                                           .arg(where, sentence(reason)));
        }
        db.rollback();
        connection_.settleRollback();
        throw DatabaseError(QStringLiteral("Cannot commit on the %1: %2").arg(where, reason));
    }
}

void Transaction::rollback() {
    if (!open_)
        return;
    open_ = false;
    if (lost())
        return; // the server dropped it with the connection
    --connection_.transactionDepth_;
    if (!connection_.database().isOpen())
        return; // lost, and the unit with it: the server never commits what it was not asked to
    if (depth_ > 0) {
        // Taken back, then let go: the outer transaction goes on as if this part had not run.
        run(rollbackToSavepointSql(connection_.dialect(), savepoint(depth_)), QStringLiteral("roll back"));
        run(releaseSavepointSql(connection_.dialect(), savepoint(depth_)), QStringLiteral("roll back"));
        return;
    }
    connection_.database().rollback();
    connection_.settleRollback();
}

} // namespace database
