#pragma once
// Table model over any dataset: one column per field, headed by the field name, one row per record. The
// vertical header is the record indicator: the current row marked, and whether it is being edited or
// inserted.
//
// Records reach views a chunk at a time (canFetchMore/fetchMore), so that a view of a table of a million
// rows lays out only the rows scrolled to. The current record is always among the rows handed out: a move
// to the last record hands out the rows up to it.

#include "dataset/Dataset.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace dataset {

class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DatasetModel(Dataset* dataset = nullptr, QObject* parent = nullptr);

    void setDataset(Dataset* dataset);
    Dataset* dataset() const { return dataset_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Moves to the row, puts it into Edit and sets the field; a refused value emits errorOccurred.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Records handed out at a time.
    static constexpr int kFetchChunk = 256;

signals:
    // A refused edit, at once; a failure while a view reads cells (a calculated field), once per batch
    // of failures, queued to run after the reading view is done.
    void errorOccurred(const QString& message);

private:
    void connectDataset();
    void reportLater(const QString& message);
    void moveIndicator();
    int records() const;
    void handOutUpTo(int count);
    void resetFetched();

    QPointer<Dataset> dataset_;
    QList<QMetaObject::Connection> connections_;
    bool reportPending_ = false;
    int indicatorRow_ = -1;
    int fetched_ = 0;       // records handed out to views: the first fetched_ of the dataset's
    int changing_ = 0;      // a reset, insert or removal being announced to views
    bool rowShown_ = false; // the row being inserted or removed now is among those handed out
};

// The marks of the record indicator.
inline constexpr char16_t kCurrentRowMark[] = u"\u25B6"; // browsing
inline constexpr char16_t kEditRowMark[] = u"I";         // being edited
inline constexpr char16_t kInsertRowMark[] = u"*";       // being inserted

} // namespace dataset
