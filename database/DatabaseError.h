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

} // namespace database
