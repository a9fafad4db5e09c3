#pragma once
// An error of the weekly transfer, told with where it struck: a workbook, its table and data row, or rows of
// the transfer that the database did not take. The error that struck is nested in it (std::rethrow_if_nested,
// nested_ptr()), its type kept: a workbook that cannot be read (book::Error), a table it lacks
// (provider::SqlError), a value that is no number (dataset::DatasetError), rows the database refused
// (dataset::BatchRefused).

#include <QString>
#include <exception>
#include <stdexcept>

namespace transfer {

class TransferError : public std::runtime_error, public std::nested_exception {
public:
    // Made while the error that struck is being handled: that error is the one nested. `message` is whole.
    TransferError(QString where, const QString& message)
        : std::runtime_error(message.toStdString())
        , where_(std::move(where)) {}
    // "Workbook “Week1.xls”, table Sales2006, data row 3", as the message begins.
    const QString& where() const { return where_; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    QString where_;
};

} // namespace transfer
