#pragma once
// Replacing a file whole or not at all: the new content goes to a temporary file in the same folder, which
// is flushed and synced to disk before it is renamed over the original.

#include <QString>
#include <cstdio>
#include <functional>

namespace xls::writer {

struct SaveHooks {
    // Called after the temporary file is complete and synced, just before the rename (tests use it to
    // stand in for a crash at the worst moment).
    std::function<void(const QString& temporaryPath)> beforeRename;
};

// Calls `write` with a stream open on the temporary file; throws WriteFailed naming `path` when anything
// fails, after removing the temporary file. Permissions of an existing `path` are kept.
void replaceFileAtomically(const QString& path, const std::function<void(FILE*)>& write,
                           const SaveHooks& hooks = {});

} // namespace xls::writer
