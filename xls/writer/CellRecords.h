#pragma once
// Encoders for the BIFF8 records of a sheet's cell table and its indexes.

#include "xls/RecordTypes.h"
#include "xls/writer/ByteBuffer.h"
#include "xls/writer/RecordViews.h"

#include <QString>
#include <array>
#include <cstdint>
#include <span>

namespace xls::writer {

// The header of a cell record and the fields every cell begins with; `valueSize` bytes of it follow.
inline void cellRecord(ByteBuffer& out, uint16_t type, size_t valueSize, uint16_t row, uint16_t col,
                       uint16_t xf) {
    out.u16(type);
    out.u16(uint16_t(records::Cell<uint8_t>::kSize + valueSize));
    out.u16(row);
    out.u16(col);
    out.u16(xf);
}

inline void numberRecord(ByteBuffer& out, uint16_t row, uint16_t col, uint16_t xf, double value) {
    cellRecord(out, rt::Number, 8, row, col, xf);
    out.f64(value);
}

inline void labelSstRecord(ByteBuffer& out, uint16_t row, uint16_t col, uint16_t xf, uint32_t sstIndex) {
    cellRecord(out, rt::LabelSst, 4, row, col, xf);
    out.u32(sstIndex);
}

inline void booleanRecord(ByteBuffer& out, uint16_t row, uint16_t col, uint16_t xf, bool value) {
    cellRecord(out, rt::BoolErr, 2, row, col, xf);
    out.u8(value ? 1 : 0);
    out.u8(0); // a boolean, not an error code
}

inline void blankRecord(ByteBuffer& out, uint16_t row, uint16_t col, uint16_t xf) {
    cellRecord(out, rt::Blank, 0, row, col, xf);
}

inline void rkRecord(ByteBuffer& out, uint16_t row, uint16_t col, uint16_t xf, uint32_t rk) {
    cellRecord(out, rt::Rk, 4, row, col, xf);
    out.u32(rk);
}

// FORMULA: `result` is the cached value as [MS-XLS] 2.5.133 FormulaValue lays it out (a double, or 0xFFFF in
// its last two bytes and a type in the first); a text result goes in a STRING record right after.
inline void formulaRecord(ByteBuffer& out, uint16_t row, uint16_t col, uint16_t xf,
                          const std::array<uint8_t, 8>& result, bool alwaysCalc,
                          std::span<const uint8_t> tokens) {
    cellRecord(out, rt::Formula, 16 + tokens.size(), row, col, xf);
    out.append(result.data(), result.size());
    out.u16(alwaysCalc ? 0x0001 : 0x0000);
    out.u32(0); // chn: the calculation chain is the reader's to build
    out.u16(uint16_t(tokens.size()));
    out.append(tokens);
}

// STRING: the text result of the formula before it (at most 255 characters, so never continued).
inline void stringRecord(ByteBuffer& out, const QString& text) {
    out.u16(rt::String);
    out.u16(uint16_t(3 + 2 * text.size()));
    out.u16(uint16_t(text.size()));
    out.u8(1);
    for (QChar c : text)
        out.u16(c.unicode());
}

// A ROW record with the default height and no formatting.
inline void defaultRowRecord(ByteBuffer& out, uint16_t row, uint16_t firstCol, uint16_t lastColPlus1) {
    out.u16(rt::Row);
    out.u16(16);
    out.u16(row);
    out.u16(firstCol);
    out.u16(lastColPlus1);
    out.u16(0x00FF); // default height
    out.u16(0);
    out.u16(0);
    out.u16(0x0100); // flags: bit 8 is always set
    out.u16(0x000F); // the default cell XF
}

inline void dimensionsRecord(ByteBuffer& out, uint32_t firstRow, uint32_t lastRowPlus1, uint16_t firstCol,
                             uint16_t lastColPlus1) {
    out.u16(rt::Dimensions);
    out.u16(14);
    out.u32(firstRow);
    out.u32(lastRowPlus1);
    out.u16(firstCol);
    out.u16(lastColPlus1);
    out.u16(0);
}

// INDEX with room for `blocks` DBCELL positions, all 0 until patched.
inline void indexRecord(ByteBuffer& out, uint32_t firstRow, uint32_t lastRowPlus1, uint32_t defColWidthPos,
                        size_t blocks) {
    out.u16(rt::Index);
    out.u16(uint16_t(16 + 4 * blocks));
    out.u32(0);
    out.u32(firstRow);
    out.u32(lastRowPlus1);
    out.u32(defColWidthPos);
    out.zeros(4 * blocks);
}

// Rows in one block of the cell table (one DBCELL each).
constexpr size_t kRowsPerBlock = 32;

} // namespace xls::writer
