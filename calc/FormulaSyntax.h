#pragma once
// What can be told about a formula or a cell reference from its text alone, without asking the office.

#include <QString>
#include <optional>

namespace calc {

// Whether an Excel formula uses row-and-column references (RC[-4], R1C1, R[2]C) rather than A1 ones.
// Text inside string literals does not count; "RC1" alone is the A1 cell in column RC.
bool usesR1C1References(const QString& formula);

// A cell given in A1 notation ("F12", "$B$3"), 0-based.
struct CellPosition {
    int row = 0;
    int column = 0;
};

// Parses one A1 cell reference; nullopt when it is none ("F0", "12", "A1:B2").
std::optional<CellPosition> parseA1Cell(const QString& text);

// Column letters of a 0-based column: 0 -> "A", 27 -> "AB".
QString columnLetters(int column);

} // namespace calc
