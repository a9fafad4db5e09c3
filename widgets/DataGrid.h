#pragma once
// A data grid on a dataset: one column per field, a record indicator column, cells edited in place, the
// current row kept in step with the dataset's, and Ctrl+Delete deleting the current row after "Delete
// record?". The first keystroke in a cell's editor puts the row into edit mode; the editor's text goes into
// the record before the dataset posts or leaves the row, and a cancelled edit closes the editor.

#include <QTableView>

namespace dataset {
class Dataset;
class DatasetModel;
} // namespace dataset

namespace widgets {

// Rows as compact as a data grid draws them: the font's height and a little room, not the style's roomier
// default, so that a grid of the stored size shows as many records as it was designed to. Follows later
// changes of the view's font.
void useCompactRows(QTableView& view);

class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);

    void setDatasetModel(dataset::DatasetModel* model);
    dataset::DatasetModel* datasetModel() const { return model_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class CellEditorDelegate;
    void followDataset();
    void startEditing(const QModelIndex& index);
    void writeOpenEditor();
    void closeEditorOnBrowse();
    void selectCurrent();

    dataset::DatasetModel* model_ = nullptr;
    QList<QMetaObject::Connection> datasetConnections_;
    bool following_ = false;
    bool writingEditor_ = false;
};

} // namespace widgets
