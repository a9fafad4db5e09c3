// "Saving Workbook Data": the Cars table written into a titled worksheet report and saved.
#include "brannock/Ole_1.h"

namespace brannock {

// The grid on Car2DS, the report and the disconnect-and-quit buttons.
void TForm1::buildSaveWorkbookPage(QWidget* /*page*/) {}

} // namespace brannock
