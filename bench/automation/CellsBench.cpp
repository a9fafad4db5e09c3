// Writes and reads back cells one at a time through SetExcelCell and ReadExcelCell, as Brannock's pages do.
// Usage: automation_cells_bench [cells]   Prints the time of the cell loop; the office start is not in it.
#include "common/automation/ExcelConnection.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int cells = argc > 1 ? std::atoi(argv[1]) : 10000;
    calc::XLApp xlApp;
    xlApp.ConnectKind = calc::ConnectKind::ckNewInstance;
    xlApp.Options.headless = true;
    automation::ExcelConnection excel(xlApp, automation::Variation::Brannock, [](const QString& text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    if (!excel.LoadExcel())
        return 1;
    excel.CreateSheet(1, QStringLiteral("Bench"));

    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    for (int row = 1; row <= cells; ++row)
        excel.SetExcelCell(row, 1, QString::number(row));
    const auto written = clock::now();
    for (int row = 1; row <= cells; ++row)
        if (excel.ReadExcelCell(row, 1) != QString::number(row)) {
            std::fprintf(stderr, "row %d read back wrong\n", row);
            return 1;
        }
    const auto read = clock::now();
    const auto us = [&](auto d) { return std::chrono::duration<double, std::micro>(d).count() / cells; };
    std::printf("C++ SetExcelCell/ReadExcelCell: %d cells, write %.0f us/cell, read %.0f us/cell, "
                "together %.0f us/cell\n",
                cells, us(written - start), us(read - written), us(read - start));
    xlApp.Quit();
    return 0;
}
