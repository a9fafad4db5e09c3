#pragma once
// Writes a new BIFF8 workbook from scratch: named sheets, typed cells and workbook-level defined names.
// Cells are kept in one compact array per sheet (16 bytes a cell) and streamed out at save(); texts go to
// one shared string table. Meant for test fixtures and benchmark workbooks with millions of cells.

#include "book/DefinedName.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <cstdint>
#include <memory>
#include <variant>

namespace xls {

// What a formula gave when it was last calculated, kept in the file for readers that do not calculate.
// Pass a double (not an int) for a number, a QString for a text.
using FormulaResult = std::variant<double, QString, bool>;

// How a cell looks beyond its value.
struct CellStyle {
    QString numberFormat = QStringLiteral("General");
    bool bold = false;
    int points = 10;
};

class WorkbookBuilder {
public:
    // XF indexes of the formats every built workbook has.
    static constexpr uint16_t kGeneralXf = 15;
    static constexpr uint16_t kDateXf = 16;     // "yyyy-mm-dd"
    static constexpr uint16_t kCurrencyXf = 17; // "[$$-409]#,##0.00"
    static constexpr uint16_t kDateTimeXf = 18; // "yyyy-mm-dd hh:mm:ss"

    WorkbookBuilder();
    ~WorkbookBuilder();
    WorkbookBuilder(WorkbookBuilder&&) noexcept;
    WorkbookBuilder& operator=(WorkbookBuilder&&) noexcept;

    // Returns the new sheet's index. Names must be 1-31 characters, unique, without : \ / ? * [ ].
    int addSheet(const QString& name);
    // A cell XF showing numbers with `formatCode`; the same code gives the same XF.
    uint16_t addNumberFormat(const QString& formatCode);
    // A cell XF with its own number format and font; the same style gives the same XF.
    uint16_t addStyle(const CellStyle& style);

    // Rows and columns are 0-based (at most 65,535 and 255). Setting a cell twice keeps the last value.
    void setNumber(int sheet, int row, int col, double value, uint16_t xf = kGeneralXf);
    void setDate(int sheet, int row, int col, const QDate& date);
    void setDateSerial(int sheet, int row, int col, double serial, uint16_t xf = kDateXf);
    void setCurrency(int sheet, int row, int col, double value) {
        setNumber(sheet, row, col, value, kCurrencyXf);
    }
    void setText(int sheet, int row, int col, const QString& text, uint16_t xf = kGeneralXf);
    void setBoolean(int sheet, int row, int col, bool value, uint16_t xf = kGeneralXf);
    // A cell with a format and no value.
    void setBlank(int sheet, int row, int col, uint16_t xf);
    // A formula in Excel's A1 syntax ("=SUM(E6:E16)"), on the cell's own sheet, with its cached result.
    // Throws Error naming the cell when the formula cannot be written; the workbook is then unchanged.
    void setFormula(int sheet, int row, int col, const QString& formula, const FormulaResult& result,
                    uint16_t xf = kGeneralXf);
    // Width of the columns first..last (0-based), in characters of the default font.
    void setColumnWidth(int sheet, int firstCol, int lastCol, double characters);

    // A workbook-level name for a 3-D reference to `area` (a single cell when first == last).
    void addName(const QString& name, const book::Area& area);

    // The compound file, written whole to `path` (temporary file, then rename).
    void save(const QString& path) const;

    int sheetCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace xls
