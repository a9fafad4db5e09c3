#pragma once
// The invoice worksheet that Brannock's "Container" page holds: "Sheet1" with the invoice layout and its
// formulas, "Sheet2" and "Sheet3" empty. The same description gives the workbook and the way it looks
// (column widths, bold cells), so that the stored picture shows what the workbook holds.

#include "xls/writer/WorkbookBuilder.h"

#include <set>
#include <utility>
#include <vector>

namespace oleobject {

struct SheetLook {
    std::vector<double> columnWidths;   // characters of the default font, from column A
    int rows = 0;                       // rows the picture shows
    std::set<std::pair<int, int>> bold; // 0-based (row, column) of bold cells
    std::pair<int, int> title{-1, -1};  // the large title cell
};

// The invoice's rows 6 to 16 take items; the title is the text in B1.
inline constexpr int kFirstItemRow = 5, kLastItemRow = 15;

xls::WorkbookBuilder buildInvoiceWorkbook();
SheetLook invoiceLook();

} // namespace oleobject
