#include "database/Transaction.h"

#include "database/DatabaseError.h"

#include <QSqlError>
#include <QSqlQuery>

namespace database {

namespace {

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
                                    .arg(connection_.target().describe(), db.lastError().text()));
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
    QSqlQuery query(connection_.database());
    if (!query.exec(sql))
        throw DatabaseError(QStringLiteral("Cannot %1 on the %2: %3")
                                .arg(what, connection_.target().describe(), query.lastError().text()));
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
    if (!db.commit()) {
        const QString reason = db.lastError().text();
        db.rollback();
        throw DatabaseError(
            QStringLiteral("Cannot commit on the %1: %2").arg(connection_.target().describe(), reason));
    }
}

void Transaction::rollback() {
    if (!open_)
        return;
    open_ = false;
    if (lost())
        return; // the server dropped it with the connection
    --connection_.transactionDepth_;
    if (depth_ > 0) {
        // Taken back, then let go: the outer transaction goes on as if this part had not run.
        run(rollbackToSavepointSql(connection_.dialect(), savepoint(depth_)), QStringLiteral("roll back"));
        run(releaseSavepointSql(connection_.dialect(), savepoint(depth_)), QStringLiteral("roll back"));
        return;
    }
    connection_.database().rollback();
}

} // namespace database
