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
// nothing on this side can tell which. The message says what was lost and when, as sentences; whoever sent
// the work says in a sentence after it what that means for the work.
class CommitOutcomeUnknown : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

} // namespace database
