#pragma once
// Failure to reach or prepare the catalog; the message names the host or file and the driver's reason.

#include <QString>
#include <stdexcept>

namespace database {

class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// The connection to the server was lost while it committed: the work may or may not have been kept, and
// nothing on this side can tell which. The message says what was lost and when; whoever sent the work says
// what it means for that work.
class CommitOutcomeUnknown : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

} // namespace database
