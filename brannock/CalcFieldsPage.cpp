// "Excel Does Calc Fields": the Cars table with a field that the application calculates row by row.
#include "brannock/Ole_1.h"

namespace brannock {

// Creates btnShowCars (disabled until a depreciation was computed), the grid on CarsDS and the
// handlers of CarsTB.
void TForm1::buildCalcFieldsPage(QWidget* /*page*/) {}

} // namespace brannock
