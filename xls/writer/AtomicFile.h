#pragma once
// Saving a workbook whole or not at all, through the replacement every saving path of the project shares
// (files::FileReplacement: symbolic links followed, owner, mode and attributes kept, synced before the
// rename).

#include "files/FileReplacement.h"

#include <QString>
#include <cstdio>
#include <functional>

namespace xls::writer {

using SaveHooks = files::SaveHooks;

// Calls `write` with a stream open on the temporary file; throws WriteFailed naming `path` when anything
// fails, after removing the temporary file.
void replaceFileAtomically(const QString& path, const std::function<void(FILE*)>& write,
                           const SaveHooks& hooks = {});

} // namespace xls::writer
