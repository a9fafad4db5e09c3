#pragma once
// Asks python3-xlrd, an independent reader, whether it reads a workbook file: every sheet, every row. One
// python3 process answers file after file over a pipe, so a check costs a parse, not an interpreter start.

#include <QString>

namespace fuzz {

enum class XlrdVerdict { Reads, Refuses, TimedOut };

// Throws std::runtime_error when python3-xlrd cannot be started (the package is missing). A check that takes
// longer than `seconds` restarts the checker and gives TimedOut.
XlrdVerdict xlrdReads(const QString& path, QString* why = nullptr, int seconds = 10);

} // namespace fuzz
