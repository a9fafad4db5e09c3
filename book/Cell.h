#pragma once
// One cell value as the reader hands it out: a small value type, cheap to copy.

#include <QString>
#include <cstdint>

namespace book {

enum class CellKind : uint8_t { Empty, Number, Text, Boolean, Error };

// "#DIV/0!" and so on for a BIFF error code; "#ERR?" for codes Excel does not define.
QString errorCodeText(uint8_t code);

class Cell {
public:
    Cell() = default;

    int row() const { return row_; } // 0-based
    int col() const { return col_; }
    CellKind kind() const { return kind_; }
    bool isEmpty() const { return kind_ == CellKind::Empty; }
    // Number cells only; 0 otherwise. May be NaN or infinite when the file says so.
    double number() const { return kind_ == CellKind::Number ? value_ : 0.0; }
    // Text cells only; empty otherwise. An empty text cell is not an empty cell.
    QString text() const { return kind_ == CellKind::Text && text_ ? *text_ : QString(); }
    // Its length, without a copy of the text.
    qsizetype textSize() const { return kind_ == CellKind::Text && text_ ? text_->size() : 0; }
    bool boolean() const { return kind_ == CellKind::Boolean && value_ != 0; }
    uint8_t errorCode() const { return kind_ == CellKind::Error ? uint8_t(value_) : 0; }
    QString errorText() const { return kind_ == CellKind::Error ? errorCodeText(errorCode()) : QString(); }
    // Index of the cell's XF record (its format); 0 for cells without a record.
    uint16_t xfIndex() const { return xf_; }
    // The value is the cached result of a formula. A formula whose result the file does not hold
    // (written by a program that does not calculate) is an Empty cell with isFormula() true.
    bool isFormula() const { return formula_; }

private:
    friend class Sheet;
    Cell(int row, int col, CellKind kind, double value, const QString* text, uint16_t xf, bool formula)
        : row_(row)
        , col_(col)
        , value_(value)
        , text_(text)
        , xf_(xf)
        , kind_(kind)
        , formula_(formula) {}

    int row_ = 0;
    int col_ = 0;
    double value_ = 0;
    const QString* text_ = nullptr;
    uint16_t xf_ = 0;
    CellKind kind_ = CellKind::Empty;
    bool formula_ = false;
};

} // namespace book
