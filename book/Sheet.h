#pragma once
// The cells of one sheet, parsed from its substream on first use. Cells are kept in one sorted array of
// 16-byte entries (no allocation per cell); text refers to the shared string table or a per-sheet pool.

#include "book/Cell.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace book {

enum class SheetVisibility { Visible, Hidden, VeryHidden };

// The rows and columns a sheet of a file format can hold; a value beyond them is refused, never dropped.
struct Grid {
    int rows = 0;
    int cols = 0;
    bool contains(int row, int col) const { return row >= 0 && row < rows && col >= 0 && col < cols; }
};
// Excel 97-2003 (BIFF8): 65,536 rows of columns A to IV.
inline constexpr Grid kBiff8Grid{65536, 256};
// Excel 5.0/95 (BIFF5): 16,384 rows of columns A to IV.
inline constexpr Grid kBiff5Grid{16384, 256};
// Open XML: 1,048,576 rows of columns A to XFD.
inline constexpr Grid kOpenXmlGrid{1048576, 16384};
enum class SheetType { Worksheet, Chart, Macro, VisualBasic, Other };

// What the workbook globals say about a sheet; known without reading its cells.
struct SheetInfo {
    QString name;
    SheetVisibility visibility = SheetVisibility::Visible;
    SheetType type = SheetType::Worksheet;
    uint32_t streamOffset = 0; // of the sheet's BOF record in the workbook stream
};

// The range a DIMENSIONS record declares: 0-based, last row/column exclusive as in the file.
struct Dimensions {
    int firstRow = 0, lastRowPlus1 = 0, firstCol = 0, lastColPlus1 = 0;
};

// A COLINFO record: the width and format of a run of columns (0-based, inclusive).
struct ColumnInfo {
    int firstCol = 0;
    int lastCol = 0;
    uint16_t width = 0; // 1/256 of the width of the digit "0" of the standard font, padding included
    uint16_t xf = 0;
    bool hidden = false;
};

// Which columns' values a read of a sheet keeps: every one, or some. The first row (a table's header) is
// kept whole whatever is chosen, and what every other column holds is gathered (ColumnStats).
struct ColumnChoice {
    bool all = true;
    std::vector<int> columns; // 0-based sheet columns kept when not all
    // Asked once the first row is read, with its cells in column order: more columns to keep (from the
    // names the header gives them). May run on a thread that reads sheets ahead.
    std::function<std::vector<int>(const std::vector<Cell>& firstRow)> byFirstRow;

    static ColumnChoice every() { return {}; }
    static ColumnChoice only(std::vector<int> columns) { return ColumnChoice{false, std::move(columns), {}}; }
};

// What one column holds below the first row, gathered while a sheet is read with only some columns' values
// kept: enough to type the column as its cells would.
struct ColumnStats {
    bool text = false, boolean = false;
    uint32_t longestText = 0; // in UTF-16 units
    // Each cell format the column's numbers take, and whether they were date serials, other numbers or both.
    struct Numbers {
        uint16_t xf = 0;
        bool dateSerials = false, otherNumbers = false;
    };
    std::vector<Numbers> numbers;
};

// A stored width (1/256 of a digit, padding included) as the characters Excel shows for it, for a
// standard font whose digit is 7 pixels wide with 5 pixels of padding; rounded to 2 decimals.
double widthInCharacters(uint16_t width);

namespace detail {
// Row and kind share one word, so that the Open XML grid's rows fit in the 16 bytes the .xls grid took.
struct StoredCell {
    double value;      // number, boolean, error code or string index
    uint32_t row : 24; // up to 16,777,215: every format's grid
    uint32_t kind : 8; // CellKind, plus kLocalText / kFormula bits
    uint16_t col;
    uint16_t xf;
    static constexpr uint8_t kKindMask = 0x0F;
    static constexpr uint8_t kLocalText = 0x10; // index into the sheet's own strings, not the SST
    static constexpr uint8_t kFormula = 0x20;
};
static_assert(sizeof(StoredCell) == 16);
static_assert(kOpenXmlGrid.rows < (1 << 24) && kOpenXmlGrid.cols <= 65536);
inline StoredCell storedCell(double value, int row, int col, uint8_t kind, uint16_t xf) {
    StoredCell c;
    c.value = value;
    c.row = uint32_t(row);
    c.kind = kind;
    c.col = uint16_t(col);
    c.xf = xf;
    return c;
}
} // namespace detail
class SheetBuilder;
class ColumnKeeper;

class Sheet {
public:
    class Iterator;
    class Range;

    const SheetInfo& info() const { return info_; }
    const QString& name() const { return info_.name; }
    // The rows and columns the sheet's file format holds.
    Grid grid() const { return grid_; }
    SheetVisibility visibility() const { return info_.visibility; }
    SheetType type() const { return info_.type; }

    // The used range from A1: one past the last row and column holding a value (blank formatted cells
    // do not count). 0 for a sheet without values.
    int rowCount() const { return rowCount_; }
    int colCount() const { return colCount_; }
    std::optional<Dimensions> dimensions() const { return dimensions_; }
    size_t cellCount() const { return cells_.size(); }

    // Whether the values (and blank cells) of every column are kept; a sheet read for a statement may keep
    // some columns only, besides the whole first row. rowCount() and colCount() count every value still.
    bool keepsAllColumns() const { return allColumns_; }
    bool keeps(int col) const {
        return allColumns_ || (col >= 0 && size_t(col) < kept_.size() && kept_[size_t(col)]);
    }
    // What a column holds below the first row, when not every column is kept (else nullptr, and the cells
    // tell); a column without values has empty statistics.
    const ColumnStats* columnStats(int col) const {
        static const ColumnStats none;
        if (allColumns_)
            return nullptr;
        return col >= 0 && size_t(col) < stats_.size() ? &stats_[size_t(col)] : &none;
    }

    // The column runs of COLINFO records, in file order.
    const std::vector<ColumnInfo>& columnInfos() const { return columns_; }
    // DEFCOLWIDTH: the default width in characters, padding not included, when the sheet says.
    std::optional<int> defaultColumnWidth() const { return defaultWidth_; }
    // STANDARDWIDTH: the default width in 1/256 of a digit, padding included, when the sheet says.
    std::optional<uint16_t> standardWidth() const { return standardWidth_; }
    // The width of columns without COLINFO: the standard width, else the default width, else 8.43.
    double defaultColumnWidthInCharacters() const;
    // The width of a 0-based column in characters as Excel shows it: its COLINFO, else the standard
    // width, else the default width, else Excel's 8.43.
    double columnWidth(int col) const;
    // The XF index of a position: of its value cell, else of its blank cell (format without a value),
    // else of its column; 0 when none of them says.
    uint16_t xfAt(int row, int col) const;

    // The cell at a 0-based position; an Empty cell where the file holds none. Blank cells (BLANK,
    // MULBLANK: formatting without a value) are not kept.
    // Inline: asked for every cell of a table read whole.
    Cell cell(int row, int col) const {
        const detail::StoredCell* b = rowBegin(row);
        const detail::StoredCell* e = rowEnd(row);
        // Rows of tables are mostly without gaps: the cell is then where its column says.
        if (b != e && col >= b->col && col - b->col < e - b && b[col - b->col].col == col)
            return toCell(b[col - b->col]);
        return cellAmong(b, e, row, col);
    }
    // The cells that hold values, row by row, in column order.
    Range cells() const;
    Range row(int row) const;
    // The blank cells (a format without a value), Empty, row by row in column order; a position the file
    // gives twice comes twice, and xfAt takes the first.
    Range blanks() const;

    class Iterator {
    public:
        using value_type = Cell;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        Cell operator*() const { return sheet_->toCell(*entry_); }
        Iterator& operator++() { return ++entry_, *this; }
        Iterator operator++(int) {
            Iterator copy = *this;
            ++entry_;
            return copy;
        }
        bool operator==(const Iterator& other) const { return entry_ == other.entry_; }

    private:
        friend class Sheet;
        Iterator(const Sheet* sheet, const detail::StoredCell* entry)
            : sheet_(sheet)
            , entry_(entry) {}
        const Sheet* sheet_ = nullptr;
        const detail::StoredCell* entry_ = nullptr;
    };
    class Range {
    public:
        Iterator begin() const { return begin_; }
        Iterator end() const { return end_; }
        bool empty() const { return begin_ == end_; }

    private:
        friend class Sheet;
        Range(Iterator b, Iterator e)
            : begin_(b)
            , end_(e) {}
        Iterator begin_, end_;
    };

private:
    friend class SheetBuilder;
    friend class ColumnKeeper;
    Cell toCell(const detail::StoredCell& e) const {
        const auto kind = CellKind(e.kind & detail::StoredCell::kKindMask);
        const QString* text = kind == CellKind::Text ? textOf(e) : nullptr;
        return Cell(e.row, e.col, kind, e.value, text, e.xf, e.kind & detail::StoredCell::kFormula);
    }
    const QString* textOf(const detail::StoredCell& entry) const;
    Cell cellAmong(const detail::StoredCell* begin, const detail::StoredCell* end, int row, int col) const;
    const detail::StoredCell* rowBegin(int row) const {
        if (row < 0 || row >= rowCount_)
            return cells_.data() + cells_.size();
        return cells_.data() + rowStarts_[size_t(row)];
    }
    const detail::StoredCell* rowEnd(int row) const {
        if (row < 0 || row >= rowCount_)
            return cells_.data() + cells_.size();
        return cells_.data() + rowStarts_[size_t(row) + 1];
    }

    SheetInfo info_;
    Grid grid_ = kBiff8Grid;
    const std::vector<QString>* sst_ = nullptr;
    std::vector<QString> strings_;
    std::vector<detail::StoredCell> cells_; // sorted by row, then column
    std::vector<uint32_t> rowStarts_;       // rowStarts_[r] = first entry of row r; size rowCount_ + 1
    int rowCount_ = 0;
    int colCount_ = 0;
    std::optional<Dimensions> dimensions_;
    std::vector<ColumnInfo> columns_;
    std::vector<detail::StoredCell> blanks_; // BLANK and MULBLANK: position and XF only, sorted
    std::optional<int> defaultWidth_;
    std::optional<uint16_t> standardWidth_;
    bool allColumns_ = true;
    std::vector<uint8_t> kept_;      // else 1 for each kept column
    std::vector<ColumnStats> stats_; // by column, when not every column is kept
};

// What a sheet read with some columns must be read again with to keep `wanted` too: its kept columns and those;
// empty when it keeps them all already.
std::vector<int> widenedColumns(const Sheet& sheet, const std::vector<int>& wanted);

} // namespace book
