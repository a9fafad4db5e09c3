#pragma once
// The picture of a worksheet as a spreadsheet shows it (white cells, grey gridlines, texts left and numbers
// right in their columns), drawn from the cells and number formats of a workbook as our reader reads it.

#include "tools/ole-object/InvoiceSheet.h"
#include "xls/Workbook.h"

#include <QImage>

namespace oleobject {

// Needs a QGuiApplication. Fonts are loaded from the files of the DejaVu package (fonts-dejavu-core), so
// that every machine draws the same pixels; throws std::runtime_error naming a missing font file.
QImage drawSheet(const xls::Workbook& workbook, int sheet, const SheetLook& look);

// Column width in pixels for a width in characters, as the spreadsheet rounds it (10-point Arial: 7 pixels
// a digit, 5 of padding).
int columnPixels(double characters);
inline constexpr int kRowPixels = 17;

} // namespace oleobject
