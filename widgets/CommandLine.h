#pragma once
// The programs take no arguments of their own; --help and --version answer and end the process.

#include <QString>

namespace widgets {

// Sets the application's name and version, then handles --help and --version (which exit).
void acceptStandardOptions(const QString& name, const QString& description);

// Answers --help and --version (and exits) before the application object exists: they need no window
// system, so they work without a display. Call first thing in main; anything else is left for
// acceptStandardOptions once the application object has taken its own options.
void answerInformationOptions(int argc, char** argv, const QString& name, const QString& description);

} // namespace widgets
