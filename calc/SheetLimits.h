#pragma once
// The largest sheet, as Excel has it: rows and columns counted from 1. (LibreOffice 7.4 without jumbo sheets
// stops at 1024 columns; the office itself refuses what lies beyond.)

namespace calc {

constexpr int kSheetRows = 1048576;
constexpr int kSheetColumns = 16384;

} // namespace calc
