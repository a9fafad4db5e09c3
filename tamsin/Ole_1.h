#pragma once
// Tamsin's window: connect to the spreadsheet application, write one cell, let it add two numbers, hand
// it over to the user.

#include "calc/XLApp.h"
#include "common/automation/ExcelConnection.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tamsin {

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // `options` say how an instance is started and which shared instance is attached to.
    explicit TForm1(const calc::SessionOptions& options, QWidget* parent = nullptr);
    ~TForm1() override;

    void Button1Click(QObject* sender);
    void Button2Click(QObject* sender);
    void Button3Click(QObject* sender);
    void Button4Click(QObject* sender);

    QPushButton* Button1;
    QPushButton* Button2;
    QLineEdit* Edit1;
    QPushButton* Button3;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QPushButton* Button4;
    QLabel* Label1;
    QLabel* lblSum;

    calc::XLApp& XLApp() { return xlApp_; }
    // The unit's variables (BookIndex, XLBook, XLSheet, XLRow) and its connection operations.
    automation::ExcelConnection& Unit() { return unit_; }

private:
    calc::Range cell(int32_t row, int32_t column);

    calc::XLApp xlApp_; // declared first: the unit's references are released before it disconnects
    automation::ExcelConnection unit_;
};

} // namespace tamsin
