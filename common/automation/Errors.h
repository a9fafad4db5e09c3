#pragma once
// Errors of the Excel connection operations.

#include <QString>
#include <stdexcept>

namespace automation {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

} // namespace automation
