#pragma once
// The element handler of a worksheet part: turns <row>, <c>, <v>, <is> and <f> into cells handed to a
// CellSink, and keeps what the part says about its columns (<cols>, <sheetFormatPr>). Used by the serial read
// of a whole part and, on the parse threads, for runs of rows cut out of one (see SheetChunks.h). It does not
// read the part itself nor decide how cells are stored.

#include "book/Sheet.h"
#include "xlsx/SheetPart.h"
#include "xlsx/XmlParser.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace xlsx {

// Where the cells of a part go; each returns false for a position outside the shared model's grid.
class CellSink {
public:
    virtual ~CellSink() = default;
    virtual bool add(int row, int col, book::CellKind kind, double value, uint16_t xf, bool formula) = 0;
    virtual bool addSharedText(int row, int col, uint32_t index, uint16_t xf, bool formula) = 0;
    virtual bool addText(int row, int col, QString text, uint16_t xf, bool formula) = 0;
    virtual bool addBlank(int row, int col, uint16_t xf) = 0;
    // The number of cells the part declares in its used range (<dimension>), bounded by the caller.
    virtual void reserve(size_t) {}
};

// Thrown by a handler reading runs of rows apart where a run of rows cannot be read apart from the rest of the part
// (a row without a number, a cell outside a row, column or range elements among the rows): the caller reads
// the whole part again in one pass.
struct NeedsSerialRead {};

// What <cols> and <sheetFormatPr> say, in the units of the shared model.
struct ColumnLayout {
    std::vector<book::ColumnInfo> runs;
    std::optional<int> baseWidth;          // characters, padding not included
    std::optional<uint16_t> standardWidth; // 1/256 of a digit, padding included
};

class SheetHandler : public XmlHandler {
public:
    enum class Mode {
        Whole,    // the whole part in one pass
        Rows,     // a run of rows cut out of the part: anything that depends on what came before is refused
        Envelope, // the part around runs read apart: rows and cells there are refused
    };
    SheetHandler(const SheetPartContext& context, const QString& sheetName, CellSink& out, Mode mode);
    void setMode(Mode mode) { mode_ = mode; }
    // Whether a <row> or <c> has been met (then the rows cannot be read apart any more).
    bool metCells() const { return row_ >= 0 || metCell_; }

    void startElement(std::string_view name, const char** a) override;
    void endElement(std::string_view name) override;
    void text(std::string_view t) override {
        if (capturing_)
            buffer_.append(t);
    }

    uint64_t textBytes() const { return textBytes_; }
    // Counts text read apart (by the runs of rows) against the sheet's limit; throws past it.
    void addTextBytes(uint64_t bytes);
    const ColumnLayout& columns() const { return columns_; }

private:
    enum class ValueType { Number, Shared, FormulaText, Inline, Boolean, Error, Date };

    [[noreturn]] void corrupt(const QString& what) const;
    void reserveFor(const char* ref);
    void startRow(const char** a);
    void startCell(const char** a);
    void endCell();
    void readColumn(const char** a);
    void readFormat(const char** a);
    void place(bool kept, int row, int col) const;
    [[noreturn]] void refuseText() const;

    const SheetPartContext& context_;
    CellSink& out_;
    Mode mode_;
    bool metCell_ = false;
    uint64_t textBytes_ = 0;
    QString sheetName_;
    std::string buffer_;
    ColumnLayout columns_;
    int row_ = -1, nextRow_ = 0, nextCol_ = 0;
    int cellRow_ = 0, cellCol_ = 0;
    ValueType type_ = ValueType::Number;
    uint16_t xf_ = 0;
    bool inCell_ = false, hasValue_ = false, hasFormula_ = false, capturing_ = false, inInline_ = false;
    int phonetic_ = 0;
};

} // namespace xlsx
