/*
 * Exercises the dataset's record handling through MemoryDataset, whose applied list records each
 * change handed to the apply hook and whose refuseWith text makes that hook fail. A typical path
 * opens the dataset, moves, edits or inserts, sets fields and posts; the tests then compare the
 * state, the rows and the applied list. In batch mode post only marks a change as pending, and
 * updateBatch sends the pending ones together. The remaining tests cover silenced signals,
 * calculated fields and the monetary display format.
 */
#include "dataset/DatasetError.h"
#include "dataset/tests/MemoryDataset.h"

#include <QSignalSpy>
#include <clocale>
#include <gtest/gtest.h>

using dataset::DatasetError;
using dataset::DatasetState;
using dataset::FieldDef;
using dataset::FieldType;
using testsupport::MemoryDataset;

namespace {

// The apply hook reports a row's key as its place in this list, counted from 1: "a" has key 1 and
// "b" has key 2.
std::unique_ptr<MemoryDataset> threeRows() {
    return std::make_unique<MemoryDataset>(QList<FieldDef>{{QStringLiteral("Name"), FieldType::ftString, 20},
                                                           {QStringLiteral("Amount"), FieldType::ftFloat}},
                                           std::vector<QVector<QVariant>>{{QStringLiteral("a"), 1.0},
                                                                          {QStringLiteral("b"), 2.0},
                                                                          {QStringLiteral("c"), 3.0}});
}

// Reads through value(), which leaves the current record where it is, so a test can call it
// between moves.
QStringList names(const dataset::Dataset& ds) {
    QStringList result;
    for (int row = 0; row < ds.recordCount(); ++row)
        result << ds.value(row, 0).toString();
    return result;
}

} // namespace

TEST(Dataset, NavigationSetsBofAndEof) {
    auto ds = threeRows();
    EXPECT_FALSE(ds->isOpen());
    EXPECT_THROW(ds->next(), DatasetError);
    ds->open();
    EXPECT_EQ(ds->state(), DatasetState::Browse);
    EXPECT_EQ(ds->recordCount(), 3);
    EXPECT_TRUE(ds->bof());
    EXPECT_FALSE(ds->eof());
    EXPECT_EQ(ds->recNo(), 1);
    QStringList seen;
    // eof becomes true when a move tries to pass the last record, not on reaching it. That is why
    // the loop still visits "c", and why recNo stays 3 afterwards instead of becoming 4.
    while (!ds->eof()) {
        seen << ds->fieldByName(QStringLiteral("Name")).asString();
        ds->next();
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(ds->recNo(), 3);
    // The dataset still stands on record 3 at eof, so one step back lands on 2 and clears eof.
    ds->prior();
    EXPECT_FALSE(ds->eof());
    EXPECT_EQ(ds->recNo(), 2);
    // moveBy returns the steps really taken, with their sign. From record 2 only one step forward
    // is possible, giving 1 and eof; from record 3 only two steps back, giving -2 and bof.
    EXPECT_EQ(ds->moveBy(5), 1);
    EXPECT_TRUE(ds->eof());
    EXPECT_EQ(ds->moveBy(-5), -2);
    EXPECT_TRUE(ds->bof());
    ds->last();
    EXPECT_TRUE(ds->eof());
    EXPECT_EQ(ds->fieldByName(QStringLiteral("Amount")).asDouble(), 3.0);

    // With no rows bof and eof hold together, recNo is 0, and a field can still be looked up and
    // reads as null.
    MemoryDataset empty({{QStringLiteral("Name"), FieldType::ftString}}, {});
    empty.open();
    EXPECT_TRUE(empty.bof());
    EXPECT_TRUE(empty.eof());
    EXPECT_EQ(empty.recNo(), 0);
    EXPECT_TRUE(empty.fieldByName(QStringLiteral("Name")).isNull());
}

TEST(Dataset, FieldLookupIgnoresCaseAndNamesTheMissingField) {
    auto ds = threeRows();
    ds->open();
    // The addresses are compared: lookup by name must return the very field object that field(1)
    // returns, whatever the case of the letters.
    EXPECT_EQ(&ds->fieldByName(QStringLiteral("aMoUnT")), &ds->field(1));
    // findField answers a missing name with null, where fieldByName throws.
    EXPECT_EQ(ds->findField(QStringLiteral("WC")), nullptr);
    try {
        ds->fieldByName(QStringLiteral("WC"));
        FAIL() << "no error";
    } catch (const DatasetError& error) {
        EXPECT_STREQ(error.what(), "Field \u201CWC\u201D not found in \u201CMemory\u201D");
    }
    // With an empty dataset name the message leaves out its "in" part instead of showing empty
    // quotes.
    ds->setName(QString());
    // The inner handler checks the text and throws again, so that EXPECT_THROW still sees the
    // error. Had nothing been thrown, the outer check would fail.
    EXPECT_THROW(
        {
            try {
                ds->fieldByName(QStringLiteral("WC"));
            } catch (const DatasetError& error) {
                EXPECT_STREQ(error.what(), "Field \u201CWC\u201D not found");
                throw;
            }
        },
        DatasetError);
}

TEST(Dataset, PostHandsTheRowToTheApplyHook) {
    auto ds = threeRows();
    ds->open();
    ds->next();
    ds->edit();
    ds->fieldByName(QStringLiteral("Amount")).setValue(20.0);
    ds->post();
    ASSERT_EQ(ds->applied.size(), 1U);
    EXPECT_EQ(ds->applied[0].kind, MemoryDataset::ChangeKind::Update);
    EXPECT_EQ(ds->applied[0].key, QVariant(2));
    // An applied change carries the row as it was read beside the new values, so 2.0 and 20.0 must
    // both arrive.
    EXPECT_EQ(ds->applied[0].original[1], QVariant(2.0));
    EXPECT_EQ(ds->applied[0].values[1], QVariant(20.0));
    EXPECT_EQ(ds->state(), DatasetState::Browse);

    // The current record is "b" at 2. The new row takes number 2, "b" moves to 3, and the new row
    // stays current after the post.
    ds->insert(); // before the current row
    ds->fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("new"));
    ds->post();
    EXPECT_EQ(names(*ds), (QStringList{QStringLiteral("a"), QStringLiteral("new"), QStringLiteral("b"),
                                       QStringLiteral("c")}));
    EXPECT_EQ(ds->recNo(), 2);
    ds->append();
    ds->fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("end"));
    ds->post();
    EXPECT_EQ(names(*ds).last(), QStringLiteral("end"));
    EXPECT_EQ(ds->recordCount(), 5);

    // Deleting the first record makes the row that moves into its place current, here "new". The
    // key in the applied list is that of the deleted "a".
    ds->first();
    ds->deleteRecord();
    EXPECT_EQ(ds->applied.back().kind, MemoryDataset::ChangeKind::Delete);
    EXPECT_EQ(ds->applied.back().key, QVariant(1));
    EXPECT_EQ(ds->fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("new"));
    EXPECT_EQ(ds->recordCount(), 4);
}

TEST(Dataset, ARefusedApplyKeepsTheRowInEditWithTheMessage) {
    auto ds = threeRows();
    ds->open();
    // From here on the hook refuses each change with this text. It is never cleared in this test,
    // so the delete at the end is refused too.
    ds->refuseWith = QStringLiteral("Operation must use an updateable query");
    ds->edit();
    ds->fieldByName(QStringLiteral("Amount")).setValue(9.0);
    try {
        ds->post();
        FAIL() << "no error";
    } catch (const DatasetError& error) {
        EXPECT_STREQ(error.what(), "Operation must use an updateable query");
    }
    // The failed post must leave the edit open with the typed 9.0, so the user can correct it or
    // cancel.
    EXPECT_EQ(ds->state(), DatasetState::Edit);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("Amount")).asDouble(), 9.0);
    EXPECT_THROW(ds->next(), DatasetError) << "moving posts, and the post is refused again";
    EXPECT_EQ(ds->recNo(), 1);

    // If the refused post were ignored here, a new row would open and the unsaved 9.0 would be
    // lost.
    EXPECT_THROW(ds->insert(), DatasetError) << "insert first posts the edit, which is refused";
    EXPECT_EQ(ds->state(), DatasetState::Edit);
    ds->cancel();
    EXPECT_EQ(ds->fieldByName(QStringLiteral("Amount")).asDouble(), 1.0);

    ds->append();
    ds->fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("x"));
    // A refused new row stays in Insert, not Edit, so that cancel removes the row altogether and
    // the count returns to 3.
    EXPECT_THROW(ds->post(), DatasetError);
    EXPECT_EQ(ds->state(), DatasetState::Insert);
    ds->cancel();
    EXPECT_EQ(ds->recordCount(), 3);
    EXPECT_THROW(ds->deleteRecord(), DatasetError);
    EXPECT_EQ(ds->recordCount(), 3) << "a refused delete keeps the row";
}

TEST(Dataset, MovingPostsAChangedRowAndDropsAnUnchangedOne) {
    auto ds = threeRows();
    ds->open();
    // No field is set, so moving away drops the row without calling the apply hook. A row changed
    // by setValue is posted by the same kind of move.
    ds->append();
    ds->first();
    EXPECT_EQ(ds->recordCount(), 3) << "an inserted row left without change is dropped";
    EXPECT_TRUE(ds->applied.empty());
    ds->edit();
    ds->fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("A"));
    ds->next();
    ASSERT_EQ(ds->applied.size(), 1U);
    EXPECT_EQ(ds->value(0, 0), QVariant(QStringLiteral("A")));
    // Entering edit alone does not mark the row as changed, so last() closes the edit and the
    // applied list keeps its single entry.
    ds->edit();
    ds->last();
    EXPECT_EQ(ds->applied.size(), 1U) << "an edit without change is not posted";
}

TEST(Dataset, EditOnAnEmptyDatasetInserts) {
    MemoryDataset ds({{QStringLiteral("Name"), FieldType::ftString}}, {});
    ds.open();
    // There is no record to edit, so the dataset goes to Insert with one new row. Cancelling takes
    // it away, after which a delete has nothing to work on and throws.
    ds.edit();
    EXPECT_EQ(ds.state(), DatasetState::Insert);
    EXPECT_EQ(ds.recordCount(), 1);
    ds.cancel();
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_THROW(ds.deleteRecord(), DatasetError);
    ds.setReadOnly(true);
    EXPECT_FALSE(ds.canModify());
    EXPECT_THROW(ds.insert(), DatasetError);
}

TEST(Dataset, BatchKeepsChangesPendingUntilUpdateBatch) {
    auto ds = threeRows();
    ds->enableBatch(true);
    ds->open();
    // Makes one change of each kind in the order insert, update, delete. The count is 3 + 1 - 1 =
    // 3 rows, with 3 changes pending.
    ds->append();
    ds->fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("d"));
    ds->post();
    ds->first();
    ds->edit();
    ds->fieldByName(QStringLiteral("Amount")).setValue(10.0);
    ds->post();
    ds->next();
    ds->deleteRecord();
    EXPECT_TRUE(ds->applied.empty());
    EXPECT_EQ(ds->recordCount(), 3) << "pending new rows count, pending deletes do not";
    EXPECT_EQ(ds->pendingChangeCount(), 3);

    // A refused batch must forget nothing, so that the same changes can be sent again once the
    // cause is gone.
    ds->refuseWith = QStringLiteral("server says no");
    EXPECT_THROW(ds->updateBatch(), DatasetError);
    EXPECT_EQ(ds->pendingChangeCount(), 3) << "a failed batch leaves everything pending";
    EXPECT_THROW(ds->refresh(), DatasetError) << "refresh would lose pending changes";

    ds->refuseWith.clear();
    ds->updateBatch();
    EXPECT_EQ(ds->batches, 1);
    // Only the second attempt left entries. They go out as delete, update, insert, the reverse of
    // the order in which they were made.
    ASSERT_EQ(ds->applied.size(), 3U);
    EXPECT_EQ(ds->applied[0].kind, MemoryDataset::ChangeKind::Delete);
    EXPECT_EQ(ds->applied[1].kind, MemoryDataset::ChangeKind::Update);
    EXPECT_EQ(ds->applied[2].kind, MemoryDataset::ChangeKind::Insert);
    EXPECT_EQ(ds->pendingChangeCount(), 0);
    ds->updateBatch();
    EXPECT_EQ(ds->batches, 1) << "nothing pending, nothing sent";
}

// A cursor that sends its rows part by part keeps only what is still to send; a pending row stays.
TEST(Dataset, DropSentRowsKeepsOnlyPendingRows) {
    auto ds = threeRows();
    ds->enableBatch(true);
    ds->open();
    ds->append();
    ds->fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("sent"));
    ds->post();
    // Once sent, this row counts as sent like the three that were read, so dropSentRows removes
    // four rows and keeps only the one posted after the batch.
    ds->updateBatch();
    ds->append();
    ds->fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("pending"));
    ds->post();
    ds->dropSentRows();
    EXPECT_EQ(names(*ds), (QStringList{QStringLiteral("pending")}));
    EXPECT_EQ(ds->pendingChangeCount(), 1);
    ds->updateBatch();
    ASSERT_EQ(ds->applied.size(), 2U) << "the pending row is sent once, the dropped ones not again";
    // The remaining row has now been sent as well, so nothing is left and the dataset must report
    // itself empty and at its end.
    ds->dropSentRows();
    EXPECT_TRUE(ds->isEmpty());
    EXPECT_TRUE(ds->eof());
}

// A row changed more than once, or changed and then deleted, goes out and comes back as it was read;
// after a batch is sent, "as read" is what was sent.
TEST(Dataset, BatchChangesKeepTheValuesAsReadUntilSent) {
    auto ds = threeRows();
    ds->enableBatch(true);
    ds->open();
    // One complete edit of the current record. In batch mode the post only makes it pending, so
    // repeated calls build up changes on the same row.
    const auto change = [&ds](const QString& name) {
        ds->edit();
        ds->fieldByName(QStringLiteral("Name")).setValue(name);
        ds->post();
    };
    // The second change must not replace the kept original "a" with "a1", and deleting the changed
    // "b1" must still keep "b". Otherwise cancelBatch would bring back a value that was never
    // read.
    change(QStringLiteral("a1"));
    change(QStringLiteral("a2"));
    ds->next();
    change(QStringLiteral("b1"));
    ds->deleteRecord();
    ds->cancelBatch();
    EXPECT_EQ(names(*ds), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));

    ds->first();
    change(QStringLiteral("a1"));
    change(QStringLiteral("a2"));
    ds->next();
    change(QStringLiteral("b1"));
    ds->deleteRecord();
    ds->updateBatch();
    // Five steps come down to two changes: a delete of "b" with its original name and key, and one
    // update from "a" to "a2". The intermediate "a1" and "b1" are never sent.
    ASSERT_EQ(ds->applied.size(), 2U);
    EXPECT_EQ(ds->applied[0].kind, MemoryDataset::ChangeKind::Delete);
    EXPECT_EQ(ds->applied[0].original.value(0), QVariant(QStringLiteral("b")));
    EXPECT_EQ(ds->applied[0].key, QVariant(2));
    EXPECT_EQ(ds->applied[1].original.value(0), QVariant(QStringLiteral("a")));
    EXPECT_EQ(ds->applied[1].values.value(0), QVariant(QStringLiteral("a2")));

    // After the batch "a2" counts as the value read, so cancelling "a3" goes back to it, and the
    // deleted "b" does not return.
    ds->first();
    change(QStringLiteral("a3"));
    ds->cancelBatch();
    EXPECT_EQ(names(*ds), (QStringList{QStringLiteral("a2"), QStringLiteral("c")}));
}

TEST(Dataset, CancelBatchAndCloseDropPendingChanges) {
    auto ds = threeRows();
    ds->enableBatch(true);
    ds->open();
    ds->edit();
    ds->fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("changed"));
    ds->post();
    ds->last();
    ds->deleteRecord();
    ds->append();
    ds->fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("new"));
    ds->post();
    // Undoes an update, a delete and an insert together; the names must come back in their old
    // order as well.
    ds->cancelBatch();
    EXPECT_EQ(names(*ds), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(ds->pendingChangeCount(), 0);

    // This row is posted but still pending when the dataset closes. Closing drops it without
    // sending, so reopening gives the source's three rows and the applied list stays empty.
    ds->append();
    ds->fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("lost"));
    ds->post();
    ds->close();
    ds->open();
    EXPECT_EQ(ds->recordCount(), 3);
    EXPECT_EQ(ds->pendingChangeCount(), 0);
    EXPECT_TRUE(ds->applied.empty());
}

TEST(Dataset, DisabledControlsHearNothingThenOneRefresh) {
    auto ds = threeRows();
    ds->open();
    // The spies are attached after opening, so the signals of the open itself do not count.
    QSignalSpy state(ds.get(), &dataset::Dataset::stateChanged);
    QSignalSpy current(ds.get(), &dataset::Dataset::currentChanged);
    QSignalSpy inserted(ds.get(), &dataset::Dataset::rowInserted);
    QSignalSpy reset(ds.get(), &dataset::Dataset::rowsReset);
    // Calls to disableControls nest. After two of them the first enableControls must still keep
    // silent, and only the second sends the one reset that stands for everything missed.
    ds->disableControls();
    ds->disableControls();
    ds->append();
    ds->fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("quiet"));
    ds->post();
    ds->first();
    ds->enableControls();
    EXPECT_EQ(state.count() + current.count() + inserted.count() + reset.count(), 0);
    ds->enableControls();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(state.count() + current.count() + inserted.count(), 0);
    // Shows that signals flow normally again once the nesting is back at zero.
    ds->next();
    EXPECT_EQ(current.count(), 1);
}

TEST(Dataset, CalculatedFieldsAreFilledForEachRecordFetched) {
    auto ds = threeRows();
    ds->addCalculatedField({QStringLiteral("Double"), FieldType::ftCurrency});
    int calls = 0;
    // Within the handler a calculated field can be set even though the dataset is only browsing.
    // Outside it the same write is refused, even in edit, as checked below.
    ds->setCalcFieldsHandler([&calls](dataset::Dataset& d) {
        ++calls;
        d.fieldByName(QStringLiteral("Double"))
            .setValue(d.fieldByName(QStringLiteral("Amount")).asDouble() * 2);
    });
    ds->open();
    EXPECT_EQ(ds->fieldCount(), 3);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("double")).asDouble(), 2.0);
    ds->next();
    EXPECT_EQ(ds->fieldByName(QStringLiteral("Double")).asDouble(), 4.0);
    // Row 2 is the record with amount 3.0, so the result is 6.0. A currency value is held as a Bcd
    // in ten-thousandths, hence 60000.
    EXPECT_EQ(ds->value(2, 2).value<dataset::Bcd>().raw(), 60000) << "a grid asking for a row calculates it";
    // Results are not reused when moving back to a record: the step must cost exactly one more
    // call.
    const int before = calls;
    ds->prior();
    EXPECT_EQ(calls, before + 1) << "each fetch calculates again";
    ds->edit();
    EXPECT_THROW(ds->fieldByName(QStringLiteral("Double")).setValue(1.0), DatasetError);
    // The calculated value follows the new amount, 5.0 * 2 = 10.0, and still holds after the post.
    ds->fieldByName(QStringLiteral("Amount")).setValue(5.0);
    ds->post();
    EXPECT_EQ(ds->fieldByName(QStringLiteral("Double")).asDouble(), 10.0);
}

TEST(Dataset, CalculationSeesTheRecordBeingCalculatedAndFollowsEachFieldChange) {
    auto ds = threeRows();
    ds->addCalculatedField({QStringLiteral("Seen"), FieldType::ftFloat});
    std::vector<std::pair<int, double>> calls; // record number and amount the handler saw
    ds->setCalcFieldsHandler([&calls](dataset::Dataset& d) {
        const double amount = d.fieldByName(QStringLiteral("Amount")).asDouble();
        calls.emplace_back(d.recNo(), amount);
        d.fieldByName(QStringLiteral("Seen")).setValue(amount * 10);
    });
    ds->open();
    EXPECT_EQ(calls.size(), 1u) << "opening calculates the first record only";
    calls.clear();
    // Asks for row 2, which is record 3, while record 1 is current. The handler must see recNo 3
    // and amount 3.0 during the call, and the dataset must then be back on record 1.
    EXPECT_EQ(ds->value(2, 2).toDouble(), 30.0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::pair(3, 3.0)) << "the record calculated is the current one within the call";
    EXPECT_EQ(ds->recNo(), 1) << "and the current record is back afterwards";

    calls.clear();
    // The count below covers this call too, so entering edit calculates nothing by itself; only
    // the change to Amount does.
    ds->edit();
    ds->fieldByName(QStringLiteral("Amount")).setValue(7.0);
    ASSERT_EQ(calls.size(), 1u) << "a field change while editing recalculates at once";
    EXPECT_EQ(calls[0], std::pair(1, 7.0)) << "from the edited values";
    EXPECT_EQ(ds->fieldByName(QStringLiteral("Seen")).asDouble(), 70.0);
    // Cancelling brings the amount back to 1.0, and the calculated field must follow to 10.0
    // instead of keeping 70.0 from the dropped edit.
    ds->cancel();
    EXPECT_EQ(ds->fieldByName(QStringLiteral("Seen")).asDouble(), 10.0);
}

TEST(Dataset, ACalculationFailingWhileOpeningLeavesTheDatasetClosedAndTheResetWhole) {
    auto ds = threeRows();
    ds->addCalculatedField({QStringLiteral("Seen"), FieldType::ftFloat});
    bool failing = true;
    ds->setCalcFieldsHandler([&failing](dataset::Dataset& d) {
        if (failing)
            throw DatasetError(QStringLiteral("'' is not a valid floating point value"));
        d.fieldByName(QStringLiteral("Seen")).setValue(1.0);
    });
    // A view that was told of a coming reset waits for its end, so the two counts must match even
    // when opening throws between the two signals.
    QSignalSpy aboutToReset(ds.get(), &dataset::Dataset::rowsAboutToBeReset);
    QSignalSpy reset(ds.get(), &dataset::Dataset::rowsReset);
    QSignalSpy opened(ds.get(), &dataset::Dataset::opened);
    // The handler's error reaches the caller of open(). The dataset must then be closed and
    // without rows, and opened must not have been sent.
    EXPECT_THROW(ds->open(), DatasetError);
    EXPECT_FALSE(ds->isOpen());
    EXPECT_EQ(ds->recordCount(), 0);
    EXPECT_EQ(aboutToReset.count(), reset.count());
    EXPECT_EQ(opened.count(), 0);

    failing = false;
    ds->open(); // tried again, not taken as open already
    EXPECT_TRUE(ds->isOpen());
    EXPECT_EQ(ds->recordCount(), 3);
    EXPECT_EQ(ds->fieldByName(QStringLiteral("Seen")).asDouble(), 1.0);
    EXPECT_EQ(aboutToReset.count(), reset.count());
}

// Symbol, separators and sign all come from the monetary settings, whatever the number settings say.
TEST(Dataset, CurrencyFieldsShowInTheUsersMonetaryFormat) {
    // Copied into strings because later setlocale calls may overwrite the text that the returned
    // pointer refers to.
    const std::string savedMonetary = std::setlocale(LC_MONETARY, nullptr);
    const std::string savedNumeric = std::setlocale(LC_NUMERIC, nullptr);
    struct Case {
        const char* monetary;
        const char* numeric;
        QString amount, negative;
    };
    // The third case mixes American money with German numbers; its result must equal the first,
    // which proves that the numeric setting has no influence.
    const Case cases[] = {
        {"en_US.UTF-8", "en_US.UTF-8", QStringLiteral("$3,290.69"), QStringLiteral("-$1.00")},
        {"de_DE.UTF-8", "de_DE.UTF-8", QStringLiteral("3.290,69 \u20AC"), QStringLiteral("-1,00 \u20AC")},
        {"en_US.UTF-8", "de_DE.UTF-8", QStringLiteral("$3,290.69"), QStringLiteral("-$1.00")},
    };
    auto ds = threeRows();
    ds->addCalculatedField({QStringLiteral("Price"), FieldType::ftFloat, 0, 0, 0, false, true, true});
    ds->setCalcFieldsHandler(
        [](dataset::Dataset& d) { d.fieldByName(QStringLiteral("Price")).setValue(-1.0); });
    ds->open();
    const dataset::Field& price = ds->fieldByName(QStringLiteral("Price"));
    int tried = 0;
    for (const Case& c : cases) {
        // A case runs only if both locales can be set. When just the first succeeds it stays in
        // force, which is harmless because the next case sets both again and the saved ones are
        // restored after the loop.
        if (!std::setlocale(LC_MONETARY, c.monetary) || !std::setlocale(LC_NUMERIC, c.numeric))
            continue; // scripts/test.sh generates both locales
        ++tried;
        // The amount has more decimals than the format shows and is rounded for display: 3290.6914
        // becomes 3,290.69.
        EXPECT_EQ(price.displayText(3290.6914), c.amount) << c.monetary << " / " << c.numeric;
        EXPECT_EQ(price.displayText(price.value()), c.negative) << c.monetary << " / " << c.numeric;
    }
    // The C locale belongs to the whole process, so it is restored before GTEST_SKIP, which
    // returns from the test at once.
    std::setlocale(LC_MONETARY, savedMonetary.c_str());
    std::setlocale(LC_NUMERIC, savedNumeric.c_str());
    if (tried == 0)
        GTEST_SKIP() << "neither en_US.UTF-8 nor de_DE.UTF-8 is installed";
    // A null value shows as empty text, not as a zero amount.
    EXPECT_EQ(price.displayText(QVariant()), QString());
    EXPECT_EQ(price.asString(), QStringLiteral("-1")) << "the value's own text is unchanged";
    EXPECT_EQ(ds->fieldByName(QStringLiteral("Amount")).displayText(2.5), QStringLiteral("2.5"));
}
