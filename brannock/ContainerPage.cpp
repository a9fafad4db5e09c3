// "Container": an embedded worksheet object stored with the window.
#include "brannock/Ole_1.h"

namespace brannock {

// OleContainer1 with its stored object.
void TForm1::buildContainerPage(QWidget* /*page*/) {}

} // namespace brannock
