/*
 * Stores the message as UTF-8, which message() decodes again.
 */
#include "book/Error.h"

namespace book {

Error::Error(const QString& path, const QString& message)
    : std::runtime_error(message.toStdString())
    , path_(path) {}

} // namespace book
