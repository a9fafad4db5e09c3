#pragma once
// The programs take no arguments of their own; --help and --version answer and end the process.

#include <QString>

namespace widgets {

// Sets the application's name and version, then handles --help and --version (which exit).
void acceptStandardOptions(const QString& name, const QString& description);

} // namespace widgets
