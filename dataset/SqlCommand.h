#pragma once
// A statement run on the catalog whose result, if any, is discarded.

#include "database/DatabaseConnection.h"

#include <QString>

namespace dataset {

class SqlCommand {
public:
    SqlCommand(database::DatabaseConnection& connection, QString commandText)
        : connection_(connection)
        , commandText_(std::move(commandText)) {}

    const QString& commandText() const { return commandText_; }
    void setCommandText(const QString& text) { commandText_ = text; }

    // Connects when the connection is closed; throws DatasetError with the server's message.
    void execute();

private:
    database::DatabaseConnection& connection_;
    QString commandText_;
};

} // namespace dataset
