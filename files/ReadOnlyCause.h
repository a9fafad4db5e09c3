#pragma once
// Why a file that is to be written cannot be, in the words a "read-only" message puts in brackets: a file
// system mounted read-only is no matter of the file's permissions, and chmod would not help.

#include <QString>

namespace files {

// "the file system it is on is mounted read-only", else "the file has no write permission".
QString readOnlyCause(const QString& path);

} // namespace files
