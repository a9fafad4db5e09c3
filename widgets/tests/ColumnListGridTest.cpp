/*
 * Checks a grid whose columns are given as tab-separated entries: field name, width in characters,
 * title with "~" for a line break, and "T" for read-only or "F" for editable. The tests give the
 * grid its list and an in-memory dataset, open the dataset and then compare the grid's columns,
 * current cell and widths with the dataset. Column numbers passed to the model follow the
 * dataset's field order, while the list decides only the order on screen.
 */
#include "widgets/ColumnListGrid.h"

#include "dataset/tests/MemoryDataset.h"

#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>
#include <set>

TEST(ColumnListGrid, ColumnsComeFromTheListInItsOrderAndMissingFieldsAreDropped) {
    using dataset::FieldType;
    testsupport::MemoryDataset data({{QStringLiteral("Total_Sales"), FieldType::ftFloat},
                                     {QStringLiteral("Extra"), FieldType::ftInteger},
                                     {QStringLiteral("Staff_Name"), FieldType::ftWideString}},
                                    {{1.5, 2, QStringLiteral("ann.xls")}});
    widgets::ColumnListGrid grid;
    grid.setSelected({QStringLiteral("Staff_Name\t20\tStaff~Name\tF"), QStringLiteral("Missing\t5\tGone\tF"),
                      QStringLiteral("Total_Sales\t20\tTotal~Sales\tF")});
    grid.setDataset(&data);
    data.open();

    EXPECT_EQ(grid.visibleFields(),
              (QStringList{QStringLiteral("Staff_Name"), QStringLiteral("Total_Sales")}));
    // Staff_Name is the dataset's third field, so it is column 2 of the model although it is shown
    // first.
    EXPECT_EQ(grid.model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Staff\nName"));
    EXPECT_EQ(grid.horizontalHeader()->sectionSize(2), 20 * grid.fontMetrics().averageCharWidth() + 8);
}

TEST(ColumnListGrid, MalformedEntryNamesItself) {
    widgets::ColumnListGrid grid;
    try {
        grid.setSelected({QStringLiteral("Staff_Name\ttwenty\tStaff~Name\tF")});
        FAIL();
    } catch (const std::invalid_argument& e) {
        // The message spells the tab as a backslash and a "t", so the search text has an escaped
        // backslash, not a tab.
        EXPECT_NE(std::string(e.what()).find("Staff_Name\\ttwenty"), std::string::npos) << e.what();
    }
}

namespace {

// Row i holds "Car i" and the life i, counted from 1, so a record's number can be read from its
// values. Callers declare the result before the grid, which is therefore destroyed first and does
// not outlive the dataset it points to.
std::unique_ptr<testsupport::MemoryDataset> numberedCars(int count) {
    using dataset::FieldType;
    std::vector<QVector<QVariant>> rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back({QStringLiteral("Car %1").arg(i), i});
    return std::make_unique<testsupport::MemoryDataset>(
        QList<dataset::FieldDef>{{QStringLiteral("CarName"), FieldType::ftString, 20},
                                 {QStringLiteral("Life"), FieldType::ftInteger}},
        std::move(rows));
}

} // namespace

TEST(ColumnListGrid, GridRowAndCurrentRecordMoveTogetherAndReadOnlyEntriesCannotBeEdited) {
    auto cars = numberedCars(5);
    widgets::ColumnListGrid grid;
    grid.setSelected(
        {QStringLiteral("CarName\t20\tCar~Name\tT"), QStringLiteral("Life\t6\tLife~in Months\tF")});
    grid.setDataset(cars.get());
    cars->open();
    EXPECT_EQ(grid.currentIndex().row(), 0) << "the first record is current when the table opens";

    // Model rows count from 0 and records from 1, so row 3 is record 4.
    grid.setCurrentIndex(grid.model()->index(3, 1));
    EXPECT_EQ(cars->recNo(), 4) << "selecting a row makes it the current record";

    cars->first();
    cars->next();
    EXPECT_EQ(grid.currentIndex().row(), 1) << "the grid follows the table when code moves it";
    EXPECT_EQ(grid.currentIndex().column(), 1) << "in the column the user was in";

    EXPECT_FALSE(grid.model()->flags(grid.model()->index(0, 0)) & Qt::ItemIsEditable) << "\"T\": read-only";
    EXPECT_TRUE(grid.model()->flags(grid.model()->index(0, 1)) & Qt::ItemIsEditable) << "\"F\": editable";
    // The refusal must hold in setData too, not just in the flags, since code can call it
    // directly. The current record is still the second, so its name must remain "Car 2".
    EXPECT_FALSE(grid.model()->setData(grid.model()->index(0, 0), QStringLiteral("Clio")));
    EXPECT_EQ(cars->fieldByName(QStringLiteral("CarName")).asString(), QStringLiteral("Car 2"));
}

TEST(ColumnListGrid, EnterMovesToTheNextColumnShown) {
    auto cars = numberedCars(2);
    widgets::ColumnListGrid grid;
    grid.setSelected({QStringLiteral("Life\t6\tLife\tF"), QStringLiteral("CarName\t20\tCar~Name\tF")});
    grid.setDataset(cars.get());
    cars->open();
    // Enter has to follow the order on screen: Life is model column 1 but stands first, so the
    // next column is 0.
    grid.setCurrentIndex(grid.model()->index(0, 1)); // Life, shown first
    QTest::keyClick(&grid, Qt::Key_Return);
    EXPECT_EQ(grid.currentIndex().column(), 0) << "CarName, shown second";
    EXPECT_EQ(grid.currentIndex().row(), 0);
}

TEST(ColumnListGrid, OpeningATableOfManyRowsCalculatesOnlyTheRecordsInView) {
    auto cars = numberedCars(1000);
    cars->addCalculatedField({QStringLiteral("Depreciation"), dataset::FieldType::ftFloat});
    // Holds the number of each record the handler ran for; as a set it counts a record once
    // however often it is recalculated.
    std::set<int> calculated;
    cars->setCalcFieldsHandler([&calculated](dataset::Dataset& d) {
        calculated.insert(d.recNo());
        d.fieldByName(QStringLiteral("Depreciation"))
            .setValue(d.fieldByName(QStringLiteral("Life")).asDouble());
    });
    widgets::ColumnListGrid grid;
    grid.setSelected({QStringLiteral("CarName\t20\tCar~Name\tF"),
                      QStringLiteral("Depreciation\t15\tDepreciation~in Month ID\tF")});
    grid.setDataset(cars.get());
    grid.resize(473, 221);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    cars->open();
    // Painting asks for the cells' values, so the handler has run for the rows in view before they
    // are counted.
    grid.grab(); // paints
    // The row at the viewport's last pixel, plus one, is the number of rows in view, a partly
    // visible one included: row 8 at the bottom means 9 rows.
    const int inView = grid.rowAt(grid.viewport()->height() - 1) + 1;
    ASSERT_GT(inView, 3);
    // The bounds leave room for a partly shown row and a little reading ahead: with 9 rows in
    // view, 8 to 11 records may be calculated.
    EXPECT_GE(calculated.size(), size_t(inView) - 1);
    EXPECT_LE(calculated.size(), size_t(inView) + 2) << "a table of 1000 rows, " << inView << " in view";
    // The numbers are distinct and start at 1, so a highest number equal to the count means there
    // are no gaps: 1 to 10 gives 10 and 10, while a stray record 1000 would give 1000 and 11.
    EXPECT_EQ(*calculated.rbegin(), int(calculated.size()));
}

// A list wider than its grid in the user's font still shows every column whole, each title included.
TEST(ColumnListGrid, AListWiderThanTheGridIsFittedIntoIt) {
    using dataset::FieldType;
    testsupport::MemoryDataset cars({{QStringLiteral("CarName"), FieldType::ftString, 20},
                                     {QStringLiteral("Cost"), FieldType::ftFloat},
                                     {QStringLiteral("Salvage"), FieldType::ftFloat},
                                     {QStringLiteral("Life"), FieldType::ftInteger},
                                     {QStringLiteral("Month_ID"), FieldType::ftInteger},
                                     {QStringLiteral("Depreciation"), FieldType::ftFloat}},
                                    {{QStringLiteral("Ford Focus"), 20000.0, 1500.0, 36, 5, 1036.76}});
    widgets::ColumnListGrid grid;
    // The six entries ask for 67 characters. With the 8 pixels added to each column, a font
    // averaging 7 pixels a character needs 67 * 7 + 6 * 8 = 517 pixels, more than the 473 given
    // here.
    grid.resize(473, 221);
    grid.setSelected(
        {QStringLiteral("CarName\t20\tCar~Name\tF"), QStringLiteral("Cost\t10\tInitial~Cost\tF"),
         QStringLiteral("Salvage\t10\tSalvage~Price\tF"), QStringLiteral("Life\t6\tLife~in Months\tF"),
         QStringLiteral("Month_ID\t6\tMonth~ID\tF"), QStringLiteral("Depreciation\t15\tDepreciation~in Month ID\tF")});
    grid.setDataset(&cars);
    cars.open();
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    const QHeaderView* header = grid.horizontalHeader();
    int right = 0;
    for (int visual = 0; visual < header->count(); ++visual) {
        // Positions on screen are turned into model columns, which is what the size, position and
        // title calls expect.
        const int logical = header->logicalIndex(visual);
        // A hidden section has size 0 and would fail the title check.
        if (header->isSectionHidden(logical))
            continue;
        right = std::max(right, header->sectionViewportPosition(logical) + header->sectionSize(logical));
        const QString title = grid.model()->headerData(logical, Qt::Horizontal).toString();
        // A title is drawn on several lines, so its widest line, not its whole length, sets the
        // least width.
        for (const QString& line : title.split(u'\n'))
            EXPECT_GE(header->sectionSize(logical), header->fontMetrics().horizontalAdvance(line)) << line.toStdString();
    }
    EXPECT_LE(right, grid.viewport()->width()) << "the last column ends beyond the grid's right edge";
    // Column 5 is Depreciation, whose amounts can be wider than either line of its title.
    EXPECT_GE(header->sectionSize(5), grid.fontMetrics().horizontalAdvance(QStringLiteral("1.036,76 \u20AC")))
        << "a currency amount fits its column";
}
