#pragma once
// Table model over any dataset: one column per field, headed by the field name, one row per record. The
// vertical header is the record indicator: the current row marked, and whether it is being edited or
// inserted.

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

signals:
    void errorOccurred(const QString& message);

private:
    void connectDataset();
    void moveIndicator();

    QPointer<Dataset> dataset_;
    QList<QMetaObject::Connection> connections_;
    int indicatorRow_ = -1;
};

// The marks of the record indicator.
inline constexpr char16_t kCurrentRowMark[] = u"\u25B6"; // browsing
inline constexpr char16_t kEditRowMark[] = u"I";         // being edited
inline constexpr char16_t kInsertRowMark[] = u"*";       // being inserted

} // namespace dataset
