/*
 * Makes sure of the connection, runs the stored text in a query that lives only for the call, and
 * reports a failure as a DatasetError with statement, target and reason.
 */
#include "dataset/SqlCommand.h"

#include "database/DriverReason.h"
#include "dataset/DatasetError.h"

#include <QSqlError>
#include <QSqlQuery>

namespace dataset {

void SqlCommand::execute() {
    connection_.ensureConnected();
    QSqlQuery query(connection_.database());
    if (!query.exec(commandText_))
        throw DatasetError(QStringLiteral("Cannot run \u201C%1\u201D on the %2: %3")
                               .arg(commandText_, connection_.target().describe(),
                                    database::driverReason(connection_.database(), query.lastError())));
}

} // namespace dataset
