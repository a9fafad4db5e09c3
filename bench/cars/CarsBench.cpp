// The two Cars pages over a real office and a catalog of many cars.
//   cars_bench push DBFILE ROWS   fills DBFILE's Cars with ROWS cars (made anew), then times the report
//   pushed
//                                 cell by cell as "Push Data To Excel" does; the office start is not in it.
//   cars_bench grid DBFILE        opens the calculated-field grid on DBFILE's Cars and counts the records
//                                 calculated while it opens and paints.
#include "brannock/CarsReport.h"
#include "common/automation/ExcelConnection.h"
#include "common/data/DataSources.h"
#include "database/DatabaseConnection.h"
#include "dataset/SqlTable.h"
#include "widgets/ColumnListGrid.h"

#include <QApplication>
#include <QFile>
#include <QSqlQuery>
#include <chrono>
#include <cstdio>

namespace {

using clock_type = std::chrono::steady_clock;

double secondsSince(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Replaces the table's contents inside one transaction, so the delete and the inserts are
// committed together rather than row by row. The insert is prepared once; each exec() ends a round
// of positional binding, so the next addBindValue() starts again at the first placeholder and must
// follow the column order of the statement.
void fillCars(database::DatabaseConnection& connection, int rows) {
    QSqlDatabase db = connection.database();
    QSqlQuery query(db);
    db.transaction();
    query.exec(QStringLiteral("DELETE FROM Cars"));
    query.prepare(
        QStringLiteral("INSERT INTO Cars (CarName, Cost, Salvage, Life, Month_ID) VALUES (?, ?, ?, ?, ?)"));
    for (int i = 0; i < rows; ++i) {
        query.addBindValue(QStringLiteral("Car %1").arg(i + 1));
        // Costs and salvage values are bound as text with four decimals. Cost rises by 7 a car:
        // the first is 10000.5000, the fourth 10021.5000. Salvage cycles from 1000.0000 to
        // 1499.0000, so it stays below the cost.
        query.addBindValue(QStringLiteral("%1.5000").arg(10000 + i * 7));
        query.addBindValue(QStringLiteral("%1.0000").arg(1000 + i % 500));
        // Life runs from 24 to 60 and Month_ID from 1 to 24, so the month lies within the car's
        // life and the depreciation has a period it can be worked out for.
        query.addBindValue(24 + i % 37);
        query.addBindValue(1 + i % 24);
        query.exec();
    }
    db.commit();
}

// Times pushCarsReport alone: filling and opening the table come before the clock starts, and the
// check of the last row comes after it has been read. Returns 1 if that row is not found, which
// becomes the exit code.
int push(automation::ExcelConnection& excel, database::DatabaseConnection& connection, int rows) {
    fillCars(connection, rows);
    auto cars = commondata::makeCarsTable(connection);
    cars->open(); // as "Open Data Table & Excel Connection" leaves it
    const auto start = clock_type::now();
    brannock::pushCarsReport(excel, *cars);
    const double seconds = secondsSince(start);
    // One single cell, a row of six and six more for each car: 10 cars count as 67 cells. This
    // figure only divides the time, so it has to be kept in step with what the report writes.
    const int cells = 1 + 6 + 6 * rows;
    // Car 1 is expected in row 5, so with 10 cars row 14 must hold "Car 10". The comparison relies
    // on the table giving the cars in the order they were inserted.
    if (excel.ReadExcelCell(4 + rows, 1) != QStringLiteral("Car %1").arg(rows)) {
        std::fprintf(stderr, "the last row was not written\n");
        return 1;
    }
    std::printf("C++ push (SetExcelCell): %d rows, %d cells in %.3f s, %.0f us/cell\n", rows, cells, seconds,
                seconds / cells * 1e6);
    return 0;
}

// Prepares the sheet, the calculated field and the grid while the table is still closed, so that
// opening it and painting are what the clock and the counter see. DBFILE's Cars is used as it
// stands; nothing is filled in here.
int grid(automation::ExcelConnection& excel, database::DatabaseConnection& connection) {
    excel.CreateSheet(1, QStringLiteral("Car Depreciation"));
    const QStringList inputs{QStringLiteral("20000"), QStringLiteral("1500"), QStringLiteral("36"),
                             QStringLiteral("5")};
    for (int i = 0; i < inputs.size(); ++i)
        excel.SetExcelCell(1, i + 1, inputs[i]);
    // The formula in E1 works on the four inputs just written to A1 to D1. Where DB gives an error
    // the cell holds -1, so a reader gets a number either way.
    excel.SetExcelCell(1, 5, QStringLiteral("=IF(IsError(DB(A1,B1,C1,D1)),-1,DB(A1,B1,C1,D1))"));
    excel.CalcFieldsOn = true;

    auto cars = commondata::makeCarsTable(connection);
    cars->addCalculatedField(dataset::FieldDef{QStringLiteral("Depreciation"), dataset::FieldType::ftFloat, 0,
                                               0, 0, false, true, true});
    int calculated = 0;
    // The handler counts its calls before passing the work on, so a record calculated twice counts
    // twice. It captures locals by reference and is valid only while this function runs.
    cars->setCalcFieldsHandler([&](dataset::Dataset&) {
        ++calculated;
        brannock::calculateDepreciation(excel, *cars);
    });
    // Declared after the table, so it is destroyed first and does not outlive the dataset it
    // points to.
    widgets::ColumnListGrid grdCars;
    grdCars.setSelected(
        {QStringLiteral("CarName\t20\tCar~Name\tF"), QStringLiteral("Cost\t10\tInitial~Cost\tF"),
         QStringLiteral("Salvage\t10\tSalvage~Price\tF"), QStringLiteral("Life\t6\tLife~in Months\tF"),
         QStringLiteral("Month_ID\t6\tMonth~ID\tF"),
         QStringLiteral("Depreciation\t15\tDepreciation~in Month ID\tF")});
    grdCars.setDataset(cars.get());
    grdCars.resize(473, 221);
    grdCars.show();
    // Deals with the events of showing the empty grid now, so they do not fall into the measured
    // time.
    QApplication::processEvents();
    const auto start = clock_type::now();
    cars->open();
    // grab() renders the widget at once, so the paint is over when the time is taken, without
    // waiting for the event loop.
    grdCars.grab(); // the first paint
    const double seconds = secondsSince(start);
    std::printf("calculated-field grid: %d records in the table, %d calculated while it opened and painted "
                "(%d rows in view), %.3f s\n",
                cars->recordCount(), calculated, grdCars.rowAt(grdCars.viewport()->height() - 1) + 1,
                seconds);
    return 0;
}

} // namespace

// Returns 2 for wrong arguments and 1 when the office does not load; otherwise the mode's own
// result, handed back only after the office has been told to quit.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString mode = argc > 2 ? QString::fromLocal8Bit(argv[1]) : QString();
    // The mode stays empty unless a DBFILE follows it. "push" needs ROWS as well, so "push
    // cars.db" prints the usage while "grid cars.db" goes on.
    if ((mode != QStringLiteral("push") || argc < 4) && mode != QStringLiteral("grid")) {
        std::fprintf(stderr, "usage: cars_bench push DBFILE ROWS | cars_bench grid DBFILE\n");
        return 2;
    }
    database::DatabaseConnection connection(
        database::ConnectionTarget{{}, QStringLiteral("Quillet"), QString::fromLocal8Bit(argv[2])});
    connection.open();

    calc::XLApp xlApp;
    xlApp.ConnectKind = calc::ConnectKind::ckNewInstance;
    xlApp.Options.headless = true;
    automation::ExcelConnection excel(xlApp, automation::Variation::Brannock, [](const QString& text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    if (!excel.LoadExcel())
        return 1;
    const int result = mode == QStringLiteral("push") ? push(excel, connection, std::atoi(argv[3]))
                                                      : grid(excel, connection);
    xlApp.Quit();
    return result;
}
