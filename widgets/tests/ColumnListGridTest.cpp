#include "dataset/tests/MemoryDataset.h"
#include "widgets/ColumnListGrid.h"

#include <QHeaderView>
#include <gtest/gtest.h>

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

    EXPECT_EQ(grid.visibleFields(), (QStringList{QStringLiteral("Staff_Name"), QStringLiteral("Total_Sales")}));
    EXPECT_EQ(grid.model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Staff\nName"));
    EXPECT_EQ(grid.horizontalHeader()->sectionSize(2), 20 * grid.fontMetrics().averageCharWidth() + 8);
}

TEST(ColumnListGrid, MalformedEntryNamesItself) {
    widgets::ColumnListGrid grid;
    try {
        grid.setSelected({QStringLiteral("Staff_Name\ttwenty\tStaff~Name\tF")});
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("Staff_Name\\ttwenty"), std::string::npos) << e.what();
    }
}
