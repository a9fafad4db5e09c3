#pragma once
// A dataset over rows held by the test itself; its apply hooks record what they were given and
// can be told to refuse, as a workbook provider refuses a row.

#include "dataset/Dataset.h"
#include "dataset/DatasetError.h"

namespace testsupport {

class MemoryDataset : public dataset::Dataset {
public:
    using Dataset::ChangeKind;
    using Dataset::RowChange;
    // A change as given, kept: a RowChange refers to the cursor's values only while it is applied.
    struct AppliedChange {
        ChangeKind kind;
        QVector<QVariant> values;
        QVector<QVariant> original;
        QVariant key;
    };

    MemoryDataset(QList<dataset::FieldDef> fields, std::vector<QVector<QVariant>> rows)
        : fields_(std::move(fields))
        , source_(std::move(rows)) {
        setName(QStringLiteral("Memory"));
    }

    void enableBatch(bool on) { setBatchUpdates(on); }

    QString refuseWith;             // non-empty: the next applies throw this message
    std::vector<AppliedChange> applied; // every change accepted, in order
    int batches = 0;
    QList<dataset::FieldDef> fields_;
    std::vector<QVector<QVariant>> source_;

protected:
    void readData(QList<dataset::FieldDef>& fields, std::vector<DataRow>& rows) override {
        fields = fields_;
        int key = 0;
        for (const auto& values : source_)
            rows.push_back({values, ++key});
    }
    QVariant applyChange(const RowChange& change) override {
        if (!refuseWith.isEmpty())
            throw dataset::DatasetError(refuseWith);
        applied.push_back({change.kind, change.values, change.original, change.key});
        return change.kind == ChangeKind::Insert ? QVariant(1000 + static_cast<int>(applied.size()))
                                                 : change.key;
    }
    std::vector<QVariant> applyBatch(const std::vector<RowChange>& changes) override {
        if (!refuseWith.isEmpty())
            throw dataset::DatasetError(refuseWith);
        ++batches;
        std::vector<QVariant> keys;
        for (const auto& change : changes) {
            applied.push_back({change.kind, change.values, change.original, change.key});
            keys.push_back(change.kind == ChangeKind::Insert ? QVariant(2000 + static_cast<int>(keys.size()))
                                                             : change.key);
        }
        return keys;
    }
};

} // namespace testsupport
