#pragma once
// Named fields of the BIFF8 records the writer reads and patches in place, at the offsets [MS-XLS] gives
// (section 2.4 for records, 2.5 for the structures inside them). A view is a pointer over a record's body
// (past its 4-byte header) in a buffer it does not own: the source stream or a copy being rewritten. It
// copies nothing and checks nothing, so it costs what the raw offsets did: the caller checks the body's
// size first (`kSize`, or the record's own counts). A view over `const uint8_t` reads; one over `uint8_t`
// also writes (its setters do not compile on a read-only view).

#include "xls/writer/ByteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace xls::writer::records {

// Every record's header: type and body size, 2 bytes each.
constexpr size_t kHeader = 4;

template <typename Byte>
class View {
public:
    explicit View(Byte* body) : p_(body) {}
    Byte* data() const { return p_; }

protected:
    uint16_t u16(size_t at) const { return get16(p_ + at); }
    uint32_t u32(size_t at) const { return get32(p_ + at); }
    void put16(size_t at, uint16_t v) const { set16(p_ + at, v); }
    void put32(size_t at, uint32_t v) const { set32(p_ + at, v); }

    Byte* p_;
};

// A view over a whole record, at its header.
template <typename Byte>
class Header : public View<Byte> {
public:
    using View<Byte>::View;
    uint16_t type() const { return this->u16(0); }
    uint16_t bodySize() const { return this->u16(2); }
    void setBodySize(uint16_t n) const { this->put16(2, n); }
};

// Ref8 (and Ref8U): rows and columns of a range, 2 bytes each.
template <typename Byte>
class Ref8 : public View<Byte> {
public:
    using View<Byte>::View;
    static constexpr size_t kSize = 8;
    uint16_t rowFirst() const { return this->u16(0); }
    uint16_t rowLast() const { return this->u16(2); }
    uint16_t colFirst() const { return this->u16(4); }
    uint16_t colLast() const { return this->u16(6); }
    bool singleCell() const { return rowFirst() == rowLast() && colFirst() == colLast(); }
    void setRows(uint16_t first, uint16_t last) const {
        this->put16(0, first);
        this->put16(2, last);
    }
};

// RefU: the range of a shared formula, array formula or data table; columns in one byte each.
template <typename Byte>
class RefU : public View<Byte> {
public:
    using View<Byte>::View;
    static constexpr size_t kSize = 6;
    uint16_t rowFirst() const { return this->u16(0); }
    uint16_t rowLast() const { return this->u16(2); }
    uint8_t colFirst() const { return this->p_[4]; }
    uint8_t colLast() const { return this->p_[5]; }
    void setRows(uint16_t first, uint16_t last) const {
        this->put16(0, first);
        this->put16(2, last);
    }
};

// A count of Ref8 ranges and the ranges, `itemsAt` bytes into the body (not always right after the count).
template <typename Byte>
class RefList {
public:
    RefList(Byte* body, size_t countAt, size_t itemsAt) : body_(body), countAt_(countAt), itemsAt_(itemsAt) {}
    uint16_t count() const { return get16(body_ + countAt_); }
    void setCount(uint16_t n) const { set16(body_ + countAt_, n); }
    // Where range i begins, in bytes from the body's start.
    size_t offsetOf(size_t i) const { return itemsAt_ + Ref8<Byte>::kSize * i; }
    Ref8<Byte> at(size_t i) const { return Ref8<Byte>(body_ + offsetOf(i)); }

private:
    Byte* body_;
    size_t countAt_, itemsAt_;
};

// The cell table ---------------------------------------------------------------------------------------

// Cell: row, column and XF, the first fields of NUMBER, RK, LABELSST, LABEL, RSTRING, BOOLERR, BLANK and
// FORMULA (MULRK and MULBLANK begin with row and first column).
template <typename Byte>
class Cell : public View<Byte> {
public:
    using View<Byte>::View;
    static constexpr size_t kSize = 6;
    uint16_t row() const { return this->u16(0); }
    void setRow(uint16_t r) const { this->put16(0, r); }
    uint16_t col() const { return this->u16(2); }
    uint16_t xf() const { return this->u16(4); }
};

// MULRK and MULBLANK: a row, its first column, one item a column (XF, and for MULRK the RK value), the
// last column in the body's last 2 bytes.
template <typename Byte>
class MulCells : public View<Byte> {
public:
    MulCells(Byte* body, size_t size, bool rk) : View<Byte>(body), size_(size), width_(rk ? 6 : 2) {}
    static constexpr size_t kItemsAt = 4;
    uint16_t row() const { return this->u16(0); }
    uint16_t colFirst() const { return this->u16(2); }
    uint16_t colLast() const { return this->u16(size_ - 2); }
    size_t itemWidth() const { return width_; }
    Byte* item(int col) const { return this->p_ + kItemsAt + width_ * size_t(col - colFirst()); }
    uint16_t xf(int col) const { return get16(item(col)); }
    uint32_t rk(int col) const { return get32(item(col) + 2); }

private:
    size_t size_, width_;
};

// FORMULA: the cell, its cached result (8 bytes), flags, the calculation chain, then the parsed formula.
template <typename Byte>
class Formula : public Cell<Byte> {
public:
    using Cell<Byte>::Cell;
    static constexpr size_t kSize = 22; // up to the tokens
    static constexpr size_t kTokenSizeAt = 20;
    static constexpr size_t kTokensAt = 22;
    static constexpr uint16_t kAlwaysCalc = 0x0001;
    static constexpr uint16_t kShared = 0x0008;
    uint16_t flags() const { return this->u16(14); }
    void setFlags(uint16_t f) const { this->put16(14, f); }
    void markAlwaysCalc() const { setFlags(flags() | kAlwaysCalc); }
    uint16_t tokenSize() const { return this->u16(kTokenSizeAt); }
    std::span<Byte> tokens() const { return {this->p_ + kTokensAt, tokenSize()}; }

    // A formula that is only PtgExp or PtgTbl stands for the shared formula, array formula or data table
    // whose first cell it names.
    bool refersToAnchor() const { return tokenSize() == 5 && (firstToken() == 0x01 || firstToken() == 0x02); }
    bool refersToSharedOrArray() const { return tokenSize() == 5 && firstToken() == 0x01; } // PtgExp
    uint16_t anchorRow() const { return this->u16(kTokensAt + 1); }
    void setAnchorRow(uint16_t r) const { this->put16(kTokensAt + 1, r); }
    uint16_t anchorCol() const { return this->u16(kTokensAt + 3); }

private:
    uint8_t firstToken() const { return this->p_[kTokensAt]; }
};

// SHRFMLA: its range (RefU), a reserved byte, the count of cells using it, then the parsed formula.
template <typename Byte>
class SharedFormula : public View<Byte> {
public:
    using View<Byte>::View;
    static constexpr size_t kSize = 10; // up to the tokens
    RefU<Byte> range() const { return RefU<Byte>(this->p_); }
    uint16_t tokenSize() const { return this->u16(8); }
    static constexpr size_t kTokensAt = 10;
};

// ARRAY: its range (RefU), flags, the calculation chain, then the parsed formula. TABLE begins with the
// same range.
template <typename Byte>
class ArrayFormula : public View<Byte> {
public:
    using View<Byte>::View;
    static constexpr size_t kSize = 14; // up to the tokens
    RefU<Byte> range() const { return RefU<Byte>(this->p_); }
    uint16_t flags() const { return this->u16(6); }
    void markAlwaysCalc() const { this->put16(6, flags() | Formula<Byte>::kAlwaysCalc); }
    uint16_t tokenSize() const { return this->u16(12); }
    std::span<Byte> tokens() const { return {this->p_ + kSize, tokenSize()}; }
};

// ROW: the row, its first column and last column + 1, height, two reserved words, flags, XF.
template <typename Byte>
class Row : public View<Byte> {
public:
    using View<Byte>::View;
    static constexpr size_t kSize = 16;
    // Outline level, collapsed, hidden, custom height, row format: what a row shows without cells.
    static constexpr uint16_t kShownFlags = 0x00F7;
    uint16_t row() const { return this->u16(0); }
    void setRow(uint16_t r) const { this->put16(0, r); }
    void setColumns(uint16_t first, uint16_t lastPlus1) const {
        this->put16(2, first);
        this->put16(4, lastPlus1);
    }
    uint16_t flags() const { return this->u16(12); }
    bool showsWithoutCells() const { return (flags() & kShownFlags) != 0; }
};

// INDEX: reserved, first row, last row + 1, the stream position of DEFCOLWIDTH, then one stream position a
// row block (of its DBCELL).
template <typename Byte>
class Index : public View<Byte> {
public:
    using View<Byte>::View;
    static constexpr size_t kSize = 16; // up to the DBCELL positions
    static size_t dbCellCount(size_t bodySize) { return bodySize < kSize ? 0 : (bodySize - kSize) / 4; }
    uint32_t defColWidthAt() const { return this->u32(12); }
    void setDefColWidthAt(uint32_t pos) const { this->put32(12, pos); }
    uint32_t dbCellAt(size_t block) const { return this->u32(kSize + 4 * block); }
    void setDbCellAt(size_t block, uint32_t pos) const { this->put32(kSize + 4 * block, pos); }
};

// Outside the cell table -------------------------------------------------------------------------------

// MERGECELLS: a count of Ref8 ranges and the ranges.
template <typename Byte>
class MergedCells : public View<Byte> {
public:
    using View<Byte>::View;
    static constexpr size_t kSize = 2;
    RefList<Byte> ranges() const { return {this->p_, 0, 2}; }
};

// NOTE: the cell it belongs to, then the note's own fields.
template <typename Byte>
class Note : public View<Byte> {
public:
    using View<Byte>::View;
    static constexpr size_t kSize = 4; // up to what is read here
    uint16_t row() const { return this->u16(0); }
    void setRow(uint16_t r) const { this->put16(0, r); }
    uint16_t col() const { return this->u16(2); }
};

// HLINK: the range it covers (Ref8U), then the link.
template <typename Byte>
class HLink : public View<Byte> {
public:
    using View<Byte>::View;
    static constexpr size_t kSize = 8; // up to what is read here
    Ref8<Byte> range() const { return Ref8<Byte>(this->p_); }
};

// HLINKTOOLTIP: a future record header (its type, then the range, Ref8U), then the text.
template <typename Byte>
class HLinkTooltip : public View<Byte> {
public:
    using View<Byte>::View;
    static constexpr size_t kSize = 10; // up to what is read here
    Ref8<Byte> range() const { return Ref8<Byte>(this->p_ + 2); }
};

// CONDFMT: the count of CF records that follow it, flags and id, the bounding range of all its ranges
// (Ref8U), then the ranges (a count of Ref8U).
template <typename Byte>
class CondFmt : public View<Byte> {
public:
    using View<Byte>::View;
    static constexpr size_t kSize = 14;
    uint16_t formatCount() const { return this->u16(0); }
    Ref8<Byte> bounds() const { return Ref8<Byte>(this->p_ + 4); }
    void setBounds(uint16_t r1, uint16_t r2, uint16_t c1, uint16_t c2) const {
        this->put16(4, r1);
        this->put16(6, r2);
        this->put16(8, c1);
        this->put16(10, c2);
    }
    RefList<Byte> ranges() const { return {this->p_, 12, 14}; }
};

// CF: condition type and operator, the sizes of its two formulas, its formatting, then the two formulas at
// the body's end.
template <typename Byte>
class Cf : public View<Byte> {
public:
    using View<Byte>::View;
    static constexpr size_t kSize = 6; // up to the formatting
    uint16_t formula1Size() const { return this->u16(2); }
    uint16_t formula2Size() const { return this->u16(4); }
};

// DVAL: flags, the input window's position, its object, then the count of DV records that follow.
template <typename Byte>
class DVal : public View<Byte> {
public:
    using View<Byte>::View;
    static constexpr size_t kSize = 18;
    uint32_t validationCount() const { return this->u32(14); }
    void setValidationCount(uint32_t n) const { this->put32(14, n); }
};

// DV: flags, then four texts, two formulas (each a size, 2 reserved bytes and tokens) and the ranges it
// applies to (a count of Ref8U): fields of variable size, walked by the caller from `kTextsAt`.
struct Dv {
    static constexpr size_t kTextsAt = 4;
    static constexpr size_t kFormulaHeader = 4;
};

// FEAT: a future record header, the feature's type, reserved fields, the count of its ranges, the size of
// its data, reserved, then the ranges (Ref8U).
template <typename Byte>
class Feat : public View<Byte> {
public:
    using View<Byte>::View;
    static constexpr size_t kSize = 25; // up to the ranges' count and the size of its data
    RefList<Byte> ranges() const { return {this->p_, 19, 27}; }
};

// HORIZONTALPAGEBREAKS: a count, then one break a row (HorzBrk: the row below the break, first and last
// column).
template <typename Byte>
class PageBreaks : public View<Byte> {
public:
    using View<Byte>::View;
    static constexpr size_t kSize = 2;
    static constexpr size_t kBreakSize = 6;
    uint16_t count() const { return this->u16(0); }
    Byte* pageBreak(size_t i) const { return this->p_ + 2 + kBreakSize * i; }
    uint16_t row(size_t i) const { return get16(pageBreak(i)); }
    void setRow(size_t i, uint16_t r) const { set16(pageBreak(i), r); }
    uint16_t colFirst(size_t i) const { return get16(pageBreak(i) + 2); }
    uint16_t colLast(size_t i) const { return get16(pageBreak(i) + 4); }
};

// BRAI (AI): a chart series' part: its id, type, flags, number format, then the size of its formula and
// the formula.
template <typename Byte>
class SeriesLink : public View<Byte> {
public:
    using View<Byte>::View;
    static constexpr size_t kSize = 8;
    static constexpr size_t kTokensAt = 8;
    uint16_t tokenSize() const { return this->u16(6); }
};

// Drawings ([MS-ODRAW] records inside MSODRAWING) ------------------------------------------------------

// OfficeArtRecordHeader: version and instance (a container has version 0xF), type, then its size.
template <typename Byte>
class ArtHeader : public View<Byte> {
public:
    using View<Byte>::View;
    static constexpr size_t kSize = 8;
    static constexpr uint16_t kClientAnchor = 0xF010;
    bool container() const { return (this->u16(0) & 0x000F) == 0x000F; }
    uint16_t type() const { return this->u16(2); }
    uint32_t size() const { return this->u32(4); }
};

// OfficeArtClientAnchorSheet: flags, then column, offset, row, offset of the top left and bottom right
// corners.
template <typename Byte>
class ClientAnchor : public View<Byte> {
public:
    using View<Byte>::View;
    static constexpr size_t kSize = 18;
    uint16_t topRow() const { return this->u16(6); }
    uint16_t bottomRow() const { return this->u16(14); }
    void setRows(uint16_t top, uint16_t bottom) const {
        this->put16(6, top);
        this->put16(14, bottom);
    }
};

// The globals ------------------------------------------------------------------------------------------

// XF: font, number format, flags (bit 2: a style XF), ..., the byte of attributes the XF sets itself.
template <typename Byte>
class Xf : public View<Byte> {
public:
    using View<Byte>::View;
    static constexpr size_t kSize = 10; // up to what is read here
    static constexpr uint8_t kOwnNumberFormat = 0x04;
    uint16_t format() const { return this->u16(2); }
    void setFormat(uint16_t f) const { this->put16(2, f); }
    bool style() const { return (this->u16(4) & 0x0004) != 0; }
    void markOwnNumberFormat() const { this->p_[9] |= kOwnNumberFormat; }
};

// BOUNDSHEET: the stream position of the sheet's BOF, then its visibility, type and name.
template <typename Byte>
class BoundSheet : public View<Byte> {
public:
    using View<Byte>::View;
    static constexpr size_t kSize = 4; // up to what is written here
    void setStreamPos(uint32_t pos) const { this->put32(0, pos); }
};

// NAME (Lbl): flags, shortcut key, name length, formula size, reserved, sheet, reserved, then the name
// (a flags byte, bit 0: two bytes a character) and the formula.
template <typename Byte>
class Name : public View<Byte> {
public:
    using View<Byte>::View;
    static constexpr size_t kSize = 15; // up to the name's characters
    uint8_t nameLength() const { return this->p_[3]; }
    uint16_t formulaSize() const { return this->u16(4); }
    size_t formulaAt() const { return kSize + size_t(nameLength()) * ((this->p_[14] & 0x01) ? 2 : 1); }
};

// EXTSST: strings a bucket, then one ISSTInf a bucket: the stream position of its first string, that
// string's offset in its record, reserved.
template <typename Byte>
class ExtSst : public View<Byte> {
public:
    using View<Byte>::View;
    static constexpr size_t kBucketsAt = 2;
    static constexpr size_t kBucketSize = 8;
    static size_t bucketCount(size_t bodySize) {
        return bodySize < kBucketsAt ? 0 : (bodySize - kBucketsAt) / kBucketSize;
    }
    uint32_t streamPos(size_t i) const { return this->u32(kBucketsAt + kBucketSize * i); }
    void setStreamPos(size_t i, uint32_t pos) const { this->put32(kBucketsAt + kBucketSize * i, pos); }
};

// EXTERNSHEET (its CONTINUE records joined): a count, then one XTI a sheet reference: the SUPBOOK, and
// the first and last sheet in it (signed: negative for none).
template <typename Byte>
class ExternSheet : public View<Byte> {
public:
    using View<Byte>::View;
    static constexpr size_t kSize = 2;
    static constexpr size_t kXtiSize = 6;
    uint16_t count() const { return this->u16(0); }
    size_t end(size_t i) const { return kSize + kXtiSize * (i + 1); } // of reference i, in the body
    uint16_t book(size_t i) const { return this->u16(kSize + kXtiSize * i); }
    int16_t firstSheet(size_t i) const { return int16_t(this->u16(kSize + kXtiSize * i + 2)); }
    int16_t lastSheet(size_t i) const { return int16_t(this->u16(kSize + kXtiSize * i + 4)); }
};

// The views over a byte pointer deduce their constness from it: `records::Formula f(body)`.
template <typename B> Header(B*) -> Header<B>;
template <typename B> Ref8(B*) -> Ref8<B>;
template <typename B> RefU(B*) -> RefU<B>;
template <typename B> RefList(B*, size_t, size_t) -> RefList<B>;
template <typename B> Cell(B*) -> Cell<B>;
template <typename B> MulCells(B*, size_t, bool) -> MulCells<B>;
template <typename B> Formula(B*) -> Formula<B>;
template <typename B> SharedFormula(B*) -> SharedFormula<B>;
template <typename B> ArrayFormula(B*) -> ArrayFormula<B>;
template <typename B> Row(B*) -> Row<B>;
template <typename B> Index(B*) -> Index<B>;
template <typename B> MergedCells(B*) -> MergedCells<B>;
template <typename B> Note(B*) -> Note<B>;
template <typename B> HLink(B*) -> HLink<B>;
template <typename B> HLinkTooltip(B*) -> HLinkTooltip<B>;
template <typename B> CondFmt(B*) -> CondFmt<B>;
template <typename B> Cf(B*) -> Cf<B>;
template <typename B> DVal(B*) -> DVal<B>;
template <typename B> Feat(B*) -> Feat<B>;
template <typename B> PageBreaks(B*) -> PageBreaks<B>;
template <typename B> SeriesLink(B*) -> SeriesLink<B>;
template <typename B> ArtHeader(B*) -> ArtHeader<B>;
template <typename B> ClientAnchor(B*) -> ClientAnchor<B>;
template <typename B> Xf(B*) -> Xf<B>;
template <typename B> BoundSheet(B*) -> BoundSheet<B>;
template <typename B> Name(B*) -> Name<B>;
template <typename B> ExtSst(B*) -> ExtSst<B>;
template <typename B> ExternSheet(B*) -> ExternSheet<B>;

} // namespace xls::writer::records
