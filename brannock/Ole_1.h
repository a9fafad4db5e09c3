#pragma once
// Brannock's main window: worked examples of driving the spreadsheet application. Its pages come one by one.

#include <QMainWindow>

class QTabWidget;

namespace brannock {

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

    QTabWidget* pg1;
};

} // namespace brannock
