#pragma once
// Asks independent readers whether they read a workbook file whole: python3-xlrd (.xls: every sheet, every
// row) and python3-openpyxl (Open XML: every sheet, every cell, merged areas and names). One python3 process
// per reader answers file after file over a pipe, so a check costs a parse, not an interpreter start.

#include <QString>

namespace fuzz {

enum class ReaderVerdict { Reads, Refuses, TimedOut };

// Each throws std::runtime_error when its package cannot be started (it is missing). A check that takes
// longer than `seconds` restarts the checker and gives TimedOut.
ReaderVerdict xlrdReads(const QString& path, QString* why = nullptr, int seconds = 10);
ReaderVerdict openpyxlReads(const QString& path, QString* why = nullptr, int seconds = 10);

} // namespace fuzz
