/*
 * Stores the message as UTF-8 for what(), beside the path.
 */
#include "xls/Error.h"

namespace xls {

Error::Error(const QString& path, const QString& message)
    : std::runtime_error(message.toStdString())
    , path_(path) {}

} // namespace xls
