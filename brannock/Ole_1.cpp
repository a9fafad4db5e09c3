#include "brannock/Ole_1.h"

#include <QTabWidget>

namespace brannock {

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent)
    , pg1(new QTabWidget(this)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Connecting to Excel with Automation"));
    resize(1036, 627);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    pg1->setObjectName(QStringLiteral("pg1"));
    setCentralWidget(pg1);
}

} // namespace brannock
