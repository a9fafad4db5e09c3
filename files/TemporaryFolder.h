#pragma once
// The folder for temporary files, chosen as the C library chooses it: TMPDIR when it names a folder this
// user can write into, else /tmp. QDir::tempPath() takes TMPDIR as it stands, even when it names nothing.

#include <QString>

namespace files {

QString temporaryFolder();

} // namespace files
