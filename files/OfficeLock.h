#pragma once
// The lock files spreadsheet applications leave beside a document they hold open. They take no system
// lock, and a program that writes the document under them has its change thrown away by their next save,
// so a writer of ours looks for these first and refuses.
//
// - LibreOffice: ".~lock.NAME#", one line of comma-separated fields (backslash escaping ',', ';' and
//   itself): the name the user gave the office, the system user, the host, the time it was opened, the
//   profile's URL.
// - Microsoft Office: the owner file "~$NAME", whose first byte is the length of the user's name, followed
//   by the name; a copy in UTF-16 follows from byte 54 (its length in two bytes, then the name).

#include <QString>
#include <optional>

namespace files {

struct OfficeLock {
    QString lockFile; // the lock file's path
    QString program;  // "LibreOffice" or "Microsoft Office"
    QString user;     // as the lock file names them; empty when it does not say
    QString host;
    QString since;
    QString profileUrl; // LibreOffice's profile of the instance that holds it
};

// The lock file of a spreadsheet application beside `path` (the file itself, links followed), if any.
std::optional<OfficeLock> officeLockOf(const QString& path);

// "is open in LibreOffice (user “ann” on host “pc7”, since 04.01.2027 16:20; its lock file is “…”)", to
// follow a subject that names the file.
QString describe(const OfficeLock& lock);

} // namespace files
