#pragma once
// The rows of a catalog table, read through the connection under test.

#include "database/DatabaseConnection.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace testsupport {

inline int rowCount(database::DatabaseConnection& connection, const QString& table) {
    QSqlQuery query(connection.database());
    EXPECT_TRUE(query.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)));
    return query.next() ? query.value(0).toInt() : -1;
}

} // namespace testsupport
