#include "widgets/DataGrid.h"

#include "dataset/Dataset.h"
#include "dataset/DatasetModel.h"
#include "widgets/Dialogs.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace widgets {

DataGrid::DataGrid(QWidget* parent)
    : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                    QAbstractItemView::EditKeyPressed);
}

void DataGrid::setDatasetModel(dataset::DatasetModel* model) {
    model_ = model;
    setModel(model);
    disconnect(datasetMoved_);
    if (model_) {
        connect(model_, &QAbstractItemModel::modelReset, this, &DataGrid::followDataset);
        if (auto* shown = model_->dataset())
            datasetMoved_ = connect(shown, &dataset::Dataset::currentChanged, this, &DataGrid::followDataset);
    }
}

void DataGrid::followDataset() {
    if (!model_ || !model_->dataset() || following_)
        return;
    const int row = model_->dataset()->recNo() - 1;
    if (row < 0 || row >= model_->rowCount())
        return;
    following_ = true;
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    setCurrentIndex(model_->index(row, column));
    following_ = false;
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    auto* shown = model_ ? model_->dataset() : nullptr;
    if (following_ || !shown || !shown->isOpen() || !current.isValid() || current.row() == previous.row())
        return;
    following_ = true;
    // Moving to another row posts the row being edited, as the dataset does on any move.
    try {
        shown->setRecNo(current.row() + 1);
    } catch (...) {
        following_ = false;
        throw;
    }
    following_ = false;
}

void DataGrid::keyPressEvent(QKeyEvent* event) {
    auto* shown = model_ ? model_->dataset() : nullptr;
    if (event->key() == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier) && shown && shown->isOpen() &&
        shown->canModify() && !shown->isEmpty()) {
        if (Dialogs::current().okCancel(QStringLiteral("Delete record?")))
            shown->deleteRecord();
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace widgets
