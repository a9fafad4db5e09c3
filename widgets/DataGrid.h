#pragma once
// A data grid on a dataset: one column per field, a record indicator column, cells edited in place, the
// current row kept in step with the dataset's, and Ctrl+Delete deleting the current row after "Delete record?".

#include <QTableView>

namespace dataset {
class Dataset;
class DatasetModel;
} // namespace dataset

namespace widgets {

class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);

    void setDatasetModel(dataset::DatasetModel* model);
    dataset::DatasetModel* datasetModel() const { return model_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void followDataset();

    dataset::DatasetModel* model_ = nullptr;
    QMetaObject::Connection datasetMoved_;
    bool following_ = false;
};

} // namespace widgets
