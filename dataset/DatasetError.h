#pragma once
// The one exception type of the dataset layer; its message is UTF-8 and meant for the user.

#include <QString>
#include <stdexcept>

namespace dataset {

class DatasetError : public std::runtime_error {
public:
    explicit DatasetError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace dataset
