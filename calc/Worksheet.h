#pragma once
// One worksheet of an open workbook.

#include "calc/Range.h"

namespace calc {

class Worksheet {
public:
    Worksheet(std::shared_ptr<detail::Document> document, css::uno::Reference<css::sheet::XSpreadsheet> sheet,
              QString name, int index);

    QString Name() const;
    // Worksheet.Name :=; a name that another sheet of the workbook bears, or that the office does not
    // accept as a sheet name, raises and leaves the name as it was.
    void SetName(const QString& name);

    // Worksheet.Cells: every cell of the sheet; no call to the office.
    calc::Range Cells() const;
    // Worksheet.Range(Cell1, Cell2): the block between two A1 cells.
    calc::Range Range(const QString& cell1, const QString& cell2) const;

    // Worksheet.SaveAs with its ten arguments; the unused ones are Variant::omitted(). Writes the whole
    // workbook, whole or not at all, as Excel 97-2003 or Open XML: the name's extension (.xls, .xlsx,
    // .xlsm, any letter case) or FileFormat decides, and when both are given they must agree
    // (calc::saveFormatFor). A path with a drive letter goes through drives::hostPathOf().
    void SaveAs(const Variant& filename, const Variant& fileFormat = Variant::omitted(),
                const Variant& password = Variant::omitted(),
                const Variant& writeResPassword = Variant::omitted(),
                const Variant& readOnlyRecommended = Variant::omitted(),
                const Variant& createBackup = Variant::omitted(),
                const Variant& addToMru = Variant::omitted(),
                const Variant& textCodepage = Variant::omitted(),
                const Variant& textVisualLayout = Variant::omitted(),
                const Variant& local = Variant::omitted()) const;

    bool isSameAs(const Worksheet& other) const;

private:
    std::shared_ptr<detail::Document> document_;
    css::uno::Reference<css::sheet::XSpreadsheet> sheet_;
    QString name_; // as last seen; for messages only
    int index_;
};

} // namespace calc
