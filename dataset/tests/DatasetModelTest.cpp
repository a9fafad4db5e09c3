/*
 * Drives DatasetModel, the Qt item model over a dataset, against an in-memory dataset and compares
 * the two after each change. Changes reach the model in two ways: made on the dataset, which the
 * model must follow, or made through setData, which moves the dataset to the edited row and puts
 * it in edit. Several tests also attach Qt's model tester in Fatal mode, so a wrong row signal
 * aborts the run instead of only failing an expectation. The model takes a plain pointer, so each
 * test declares the dataset first and the model after it; destruction in reverse order then ends
 * the model before its dataset.
 */
#include "dataset/DatasetModel.h"

#include "dataset/tests/MemoryDataset.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

using dataset::DatasetModel;
using dataset::DatasetState;
using dataset::FieldDef;
using dataset::FieldType;
using testsupport::MemoryDataset;

namespace {

// Returns the dataset closed, so a test can attach its model before or after opening. Bcd raw
// values count ten-thousandths: 200000000 is 20000, the text the Cost cell shows.
std::unique_ptr<MemoryDataset> cars() {
    return std::make_unique<MemoryDataset>(
        QList<FieldDef>{{QStringLiteral("CarName"), FieldType::ftString, 20},
                        {QStringLiteral("Cost"), FieldType::ftBCD, 0, 19, 4},
                        {QStringLiteral("Life"), FieldType::ftInteger}},
        std::vector<QVector<QVariant>>{
            {QStringLiteral("Focus"), QVariant::fromValue(dataset::Bcd::fromRaw(200000000)), 36},
            {QStringLiteral("Astra"), QVariant::fromValue(dataset::Bcd::fromRaw(185000000)), 48}});
}

} // namespace

TEST(DatasetModel, FollowsTheDatasetThroughEveryChange) {
    // The model and its tester are attached while the dataset is closed, so opening is itself one
    // of the changes checked.
    auto ds = cars();
    DatasetModel model(ds.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 0);
    ds->open();
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Cost"));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("20000"));

    // The new row counts and shows its typed text before it is posted; the dataset stands on the
    // first record, so the row appears at index 0.
    ds->insert();
    EXPECT_EQ(model.rowCount(), 3);
    ds->fieldByName(QStringLiteral("CarName")).setValue(QStringLiteral("Clio"));
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("Clio"));
    ds->post();
    ds->last();
    ds->deleteRecord();
    EXPECT_EQ(model.rowCount(), 2);
    ds->append();
    ds->cancel();
    EXPECT_EQ(model.rowCount(), 2);
    // With controls disabled the model hears nothing of the append. The count of 3 after
    // enableControls shows that it caught up from the single reset sent then.
    ds->disableControls();
    ds->append();
    ds->fieldByName(QStringLiteral("CarName")).setValue(QStringLiteral("Quiet"));
    ds->post();
    ds->enableControls();
    EXPECT_EQ(model.rowCount(), 3);
    ds->close();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(DatasetModel, SetDataEditsTheRowAndReportsBadValues) {
    auto ds = cars();
    ds->open();
    DatasetModel model(ds.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy errors(&model, &DatasetModel::errorOccurred);
    ASSERT_TRUE(model.flags(model.index(1, 2)) & Qt::ItemIsEditable);

    // Model rows count from 0 and records from 1, so editing row 1 leaves the dataset on record 2,
    // in edit and not yet posted.
    EXPECT_TRUE(model.setData(model.index(1, 2), QStringLiteral("60")));
    EXPECT_EQ(ds->state(), DatasetState::Edit);
    EXPECT_EQ(ds->recNo(), 2);
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), QStringLiteral("60"));

    // A refused value makes setData return false and emits errorOccurred once, with the message as
    // its first argument. The earlier 60 stays in the open edit, which is why 60 is what gets
    // applied below.
    EXPECT_FALSE(model.setData(model.index(1, 2), QStringLiteral("sixty")));
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(0).toString(),
              QStringLiteral("\u201Csixty\u201D is not a valid integer value for field \u201CLife\u201D"));

    EXPECT_TRUE(model.setData(model.index(0, 0), QStringLiteral("Fiesta"))) << "moving posts the edited row";
    ASSERT_EQ(ds->applied.size(), 1U);
    EXPECT_EQ(ds->applied[0].values[2], QVariant(60));
    // Posts the name typed in row 0, so the read-only checks start with no edit open.
    ds->post();

    ds->setReadOnly(true);
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.setData(model.index(0, 0), QStringLiteral("x")));
}

TEST(DatasetModel, EditingBelowAnUntouchedNewRowReachesTheRowShown) {
    auto ds = cars();
    ds->open();
    DatasetModel model(ds.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Rows are now: 0 empty, 1 Focus, 2 Astra. Setting a cell in row 2 leaves the untouched new
    // row, which drops it, and Astra becomes row 1 in the middle of the call. The value must still
    // land on Astra, not on whatever index 2 means after the drop.
    ds->insert(); // an empty row above Focus and Astra
    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(model.data(model.index(2, 0)).toString(), QStringLiteral("Astra"));
    EXPECT_TRUE(model.setData(model.index(2, 2), 50));
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("CarName")).asString(), QStringLiteral("Astra"));
    EXPECT_EQ(ds->fieldByName(QStringLiteral("Life")).asInteger(), 50);
}

TEST(DatasetModel, CalculationsFailingWhileCellsAreReadAreReportedOnceAfterwards) {
    auto ds = cars();
    ds->addCalculatedField({QStringLiteral("Depreciation"), FieldType::ftFloat});
    // Captured by reference, so the handler works while the table opens and fails only once the
    // test switches it.
    bool failing = false;
    ds->setCalcFieldsHandler([&failing](dataset::Dataset&) {
        if (failing)
            throw dataset::DatasetError(QStringLiteral("'abc' is not a valid floating point value"));
    });
    // Added before opening, these give six records in total. They hold values for the three stored
    // fields only; the calculated one is column 3.
    for (int i = 0; i < 4; ++i)
        ds->source_.push_back({QStringLiteral("Car %1").arg(i), QVariant(), i});
    ds->open(); // calculates the first record only
    DatasetModel model(ds.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy errors(&model, &DatasetModel::errorOccurred);
    failing = true;
    for (int row = 1; row < model.rowCount(); ++row) // the first was calculated as the table opened
        EXPECT_FALSE(model.data(model.index(row, 3)).isValid()) << "a failed cell shows nothing";
    for (int row = 0; row < model.rowCount(); ++row) // painted again
        model.data(model.index(row, 3));
    EXPECT_EQ(errors.count(), 0) << "nothing is reported while the view paints";
    // The report waits for the event loop. Running it once delivers a single signal for the five
    // failed rows, although they were read in two passes.
    QCoreApplication::processEvents();
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(0).toString(), QStringLiteral("'abc' is not a valid floating point value"));
}

namespace {

// Life holds the row's own index, so a cell's text tells which source row it came from.
std::unique_ptr<MemoryDataset> numbered(int count) {
    std::vector<QVector<QVariant>> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        rows.push_back({QStringLiteral("Car %1").arg(i), i});
    return std::make_unique<MemoryDataset>(
        QList<FieldDef>{{QStringLiteral("CarName"), FieldType::ftString, 20},
                        {QStringLiteral("Life"), FieldType::ftInteger}},
        std::move(rows));
}

} // namespace

// A view of a table far larger than it shows lays out only the rows handed out; the current record is
// always among them.
TEST(DatasetModel, HandsOutALargeTableAChunkAtATimeAndAlwaysTheCurrentRecord) {
    constexpr int chunk = DatasetModel::kFetchChunk;
    // No model tester here: it fetches rows by itself, which would upset the exact counts below.
    auto ds = numbered(10000);
    DatasetModel model(ds.get());
    EXPECT_FALSE(model.canFetchMore({})) << "closed";
    ds->open();
    EXPECT_EQ(model.rowCount(), chunk);
    ASSERT_TRUE(model.canFetchMore({}));
    model.fetchMore({});
    EXPECT_EQ(model.rowCount(), 2 * chunk);
    // Row 2 * chunk - 1 showing 511 means that a chunk is 256 rows and that the second one
    // continues where the first ended.
    EXPECT_EQ(model.data(model.index(2 * chunk - 1, 1)).toString(), QStringLiteral("511"));

    // Record 5000 is row 4999, so rows are handed out exactly up to it, not to the next multiple
    // of the chunk. The vertical header marks that row as the current one.
    ds->setRecNo(5000);
    EXPECT_EQ(model.rowCount(), 5000);
    EXPECT_EQ(model.headerData(4999, Qt::Vertical).toString(), QString::fromUtf16(dataset::kCurrentRowMark));
    ds->refresh(); // read again: the first chunk and the rows up to the record it stays on
    EXPECT_EQ(model.rowCount(), 5000);
    ds->last();
    EXPECT_EQ(model.rowCount(), 10000);
    EXPECT_FALSE(model.canFetchMore({}));
    // Reopening starts on the first record again, so one chunk is enough and the 10000 rows handed
    // out before are forgotten.
    ds->close();
    ds->open();
    EXPECT_EQ(model.rowCount(), chunk);
    EXPECT_FALSE(model.canFetchMore(model.index(0, 0))) << "rows have no children";
}

// Under the model tester, which fetches more at every change it checks: inserts and deletes at the edge of
// the rows handed out, a new row appended, a batch put back, a reset.
TEST(DatasetModel, ChangesAtTheEdgeOfTheRowsHandedOutKeepViewsConsistent) {
    auto ds = numbered(3000);
    ds->enableBatch(true);
    DatasetModel model(ds.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ds->open();
    ASSERT_LT(model.rowCount(), 3000);
    // Neighbouring rows hold different Life values, so a model that is one row off after an insert
    // or delete fails the comparison. The last check catches rows handed out beyond those the
    // dataset has.
    const auto shownAsHeld = [&] {
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.data(model.index(row, 1)) != ds->value(row, 1).toString())
                return false;
        return model.rowCount() <= ds->recordCount();
    };

    // Record numbers count from 1, so the row count is also the number of the last row handed out.
    // The insert goes in front of that record, and next() then returns to it for the delete.
    ds->setRecNo(model.rowCount()); // the last row handed out
    ds->insert();
    ds->fieldByName(QStringLiteral("CarName")).setValue(QStringLiteral("New"));
    ds->post();
    EXPECT_TRUE(shownAsHeld());
    ds->next();
    ds->deleteRecord();
    EXPECT_TRUE(shownAsHeld());
    ds->append();
    EXPECT_EQ(model.rowCount(), ds->recordCount()) << "appending goes to the last record first";
    ds->cancel();
    // The count was 3000 before this too, with one row added and one deleted, so it is shownAsHeld
    // that proves the rows are back in place.
    ds->cancelBatch(); // the deleted row back, the new one gone: a reset
    EXPECT_EQ(ds->recordCount(), 3000);
    EXPECT_TRUE(shownAsHeld());
    while (model.canFetchMore({}))
        model.fetchMore({});
    EXPECT_EQ(model.rowCount(), 3000);
    EXPECT_TRUE(shownAsHeld());
}
