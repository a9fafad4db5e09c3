// "Excel Does Calc Fields": the Cars table with a field that the application calculates row by row.
#include "brannock/CarsReport.h"
#include "brannock/Ole_1.h"
#include "brannock/Placement.h"
#include "dataset/DatasetModel.h"
#include "dataset/SqlTable.h"
#include "widgets/Application.h"
#include "widgets/ColumnListGrid.h"

#include <QPushButton>

namespace brannock {

// Creates btnShowCars (disabled until a depreciation was computed), the grid on CarsDS and the
// handlers of CarsTB.
void TForm1::buildCalcFieldsPage(QWidget* page) {
    btnShowCars = place(new QPushButton(QStringLiteral("Excel Does Calculated Fields"), page), "btnShowCars",
                        16, 16, 161, 41);
    btnShowCars->setEnabled(false);
    connect(btnShowCars, &QPushButton::clicked, this, [this] { btnShowCarsClick(); });

    // Depreciation: a currency field that exists only in the program.
    dataset::FieldDef depreciation{QStringLiteral("Depreciation"), dataset::FieldType::ftFloat};
    depreciation.calculated = true;
    depreciation.currency = true;
    CarsTB->addCalculatedField(depreciation);
    CarsTB->setCalcFieldsHandler([this](dataset::Dataset& DataSet) { CarsTBCalcFields(DataSet); });

    grdCars = place(new widgets::ColumnListGrid(page), "grdCars", 16, 72, 473, 221);
    grdCars->setSelected(
        {QStringLiteral("CarName\t20\tCar~Name\tF"), QStringLiteral("Cost\t10\tInitial~Cost\tF"),
         QStringLiteral("Salvage\t10\tSalvage~Price\tF"), QStringLiteral("Life\t6\tLife~in Months\tF"),
         QStringLiteral("Month_ID\t6\tMonth~ID\tF"),
         QStringLiteral("Depreciation\t15\tDepreciation~in Month ID\tF")});
    grdCars->setDatasetModel(CarsDS);
    // A calculation that fails while the grid paints reaches the application's error box once, after the
    // paint.
    connect(CarsDS, &dataset::DatasetModel::errorOccurred, this, [](const QString& message) {
        widgets::Application::handleException(std::runtime_error(message.toStdString()));
    });
}

void TForm1::btnShowCarsClick() {
    if (Unit().XLLoaded)
        CarsTB->open(); // an open table stays open
}

// The table calls this for each record that it fetches into view, and after each field change while a
// record is edited; the record being calculated is CarsTB's current one.
void TForm1::CarsTBCalcFields(dataset::Dataset& /*DataSet*/) {
    calculateDepreciation(Unit(), *CarsTB);
}

} // namespace brannock
