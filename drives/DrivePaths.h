#pragma once
// Windows paths as programs and users give them ("C:\Cars.xls") mapped onto this system's folders: one
// mapping for every program and command, so that a path means the same file wherever it is typed.

#include <QString>

namespace drives {

// The folder that stands for a drive letter. Taken from the environment variable WB_DRIVE_<LETTER>
// (WB_DRIVE_C), else from the setting "drives/<LETTER>" of QSettings, else C: is the user's home
// folder and any other drive the folder "drive_<letter>" in it.
QString driveFolder(QChar letter);

// A path with a drive letter ("C:\Cars.xls", "d:/data/x.xls", "C:Cars.xls") becomes a path under that
// drive's folder with forward slashes; any other path (relative or absolute) is taken as it is.
QString hostPathOf(const QString& path);

// A path of this system (a file listed from a folder) as a path to hand on where hostPathOf will be applied:
// a relative name that reads as a drive letter ("a:week.xls") gets "./" in front, so that it stays the
// file it names; any other path is given back as it is.
QString typedFormOf(const QString& hostPath);

} // namespace drives
