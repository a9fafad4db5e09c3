#pragma once
// Formulas that the writer's tests put in a workbook, each with the result Excel gives it, over a small
// block of values (A1:D3 of the sheet "Data").

#include "xls/writer/WorkbookBuilder.h"

#include <QString>
#include <vector>

namespace formulacases {

struct Case {
    QString formula;
    xls::FormulaResult result;
    // How LibreOffice prints the formula back when not as written (B2:A1 becomes A1:B2), else empty.
    QString printed = {};
};

// A1:A3 2, 3, 4 (quantities); B1 "Widget", B2 empty, B3 a text with quotes; C1:C3 10, 0.5, 7; D1 5.
inline int addData(xls::WorkbookBuilder& b) {
    const int s = b.addSheet(QStringLiteral("Data"));
    b.setNumber(s, 0, 0, 2);
    b.setNumber(s, 1, 0, 3);
    b.setNumber(s, 2, 0, 4);
    b.setText(s, 0, 1, QStringLiteral("Widget"));
    b.setText(s, 2, 1, QStringLiteral("Say \"hi\""));
    b.setNumber(s, 0, 2, 10);
    b.setNumber(s, 1, 2, 0.5);
    b.setNumber(s, 2, 2, 7);
    b.setNumber(s, 0, 3, 5);
    return s;
}

inline const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        // The invoice's line totals: a product when the item is named, else an empty text.
        {QStringLiteral("=IF(B1<>\"\",A1*C1,\"\")"), 20.0},
        {QStringLiteral("=IF(B2<>\"\",A2*C2,\"\")"), QString()},
        {QStringLiteral("=SUM(A1:A3)"), 9.0},
        {QStringLiteral("=A3*0.175"), 0.7},
        {QStringLiteral("=SUM(A3,C3)"), 11.0},
        {QStringLiteral("=SUM($A$1:A3,C$1)"), 19.0},
        {QStringLiteral("=SUM(C3:A1)"), 26.5, QStringLiteral("=SUM(A1:C3)")},
        {QStringLiteral("=SUM(A1,A2)+A3^2/4"), 9.0},
        {QStringLiteral("=(A1+A2)*C1"), 50.0},
        {QStringLiteral("=-A1^2"), 4.0},
        {QStringLiteral("=A1%"), 0.02},
        {QStringLiteral("=1.5E3+A$2"), 1503.0, QStringLiteral("=1500+A$2")},
        {QStringLiteral("=ISERROR(A1/0)"), true},
        {QStringLiteral("=IF(ISERROR(A1/D2),\"none\",A1/D2)"), QStringLiteral("none")},
        {QStringLiteral("=DB(10000,1000,5,1,7)"), 2152.5},
        {QStringLiteral("=B3&\" and \"&B1"), QStringLiteral("Say \"hi\" and Widget")},
        {QStringLiteral("=\"He said \"\"yes\"\"\""), QStringLiteral("He said \"yes\"")},
        {QStringLiteral("=A1<=A2"), true},
        {QStringLiteral("=A1<>A1"), false},
        {QStringLiteral("=ROUND(C2*3,1)"), 1.5},
        {QStringLiteral("=MAX(A1:A3)-MIN(A1:A3)"), 2.0},
        {QStringLiteral("=LEN(UPPER(B1))"), 6.0},
        {QStringLiteral("=AND(A1>1,OR(A2=0,A3=4))"), true},
        {QStringLiteral("=IF(A1>1,IF(A2>5,\"big\",\"mid\"),\"small\")"), QStringLiteral("mid")},
        {QStringLiteral("=CONCATENATE(\"x\",A1,\"y\")"), QStringLiteral("x2y")},
        {QStringLiteral("=ISERROR(#N/A)"), true, QStringLiteral("=ISERROR(NA())")},
    };
    return all;
}

// Each case goes to column F of its own row (F1, F2, ...).
inline void addFormulas(xls::WorkbookBuilder& b, int sheet) {
    int row = 0;
    for (const Case& c : cases())
        b.setFormula(sheet, row++, 5, c.formula, c.result);
}

} // namespace formulacases
