#pragma once
// Errors of the spreadsheet application layer: a refused call, an office that is gone or does not answer.

#include <QString>
#include <stdexcept>
#include <string>

namespace calc {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

// The office process ended or the connection to it closed; later calls through the same objects fail too.
class OfficeGoneError : public Error {
public:
    using Error::Error;
};

} // namespace calc
