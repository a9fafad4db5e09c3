#include "widgets/DataGrid.h"

#include "dataset/Dataset.h"
#include "dataset/DatasetModel.h"
#include "widgets/Application.h"
#include "widgets/Dialogs.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>

namespace widgets {

// Tells the grid of the first change the user makes in a cell's editor.
class CellEditorDelegate : public QStyledItemDelegate {
public:
    explicit CellEditorDelegate(DataGrid* grid)
        : QStyledItemDelegate(grid)
        , grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            const QPersistentModelIndex cell(index);
            QObject::connect(line, &QLineEdit::textEdited, grid_, [grid = grid_, cell] {
                if (cell.isValid())
                    grid->startEditing(cell);
            });
        }
        return editor;
    }

private:
    DataGrid* grid_;
};

namespace {

dataset::Dataset* shownDataset(const dataset::DatasetModel* model) {
    return model ? model->dataset() : nullptr;
}

bool editing(const dataset::Dataset* rows) {
    return rows &&
           (rows->state() == dataset::DatasetState::Edit || rows->state() == dataset::DatasetState::Insert);
}

// Sets the rows' height from the view's font now and whenever the font changes.
class CompactRows : public QObject {
public:
    explicit CompactRows(QTableView& view)
        : QObject(&view)
        , view_(view) {
        apply();
        view.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &view_ && event->type() == QEvent::FontChange)
            apply();
        return false;
    }

private:
    void apply() {
        const int height = view_.fontMetrics().height() + 3;
        view_.verticalHeader()->setMinimumSectionSize(height);
        view_.verticalHeader()->setDefaultSectionSize(height);
    }
    QTableView& view_;
};

} // namespace

void useCompactRows(QTableView& view) {
    new CompactRows(view);
}

DataGrid::DataGrid(QWidget* parent)
    : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                    QAbstractItemView::EditKeyPressed);
    setItemDelegate(new CellEditorDelegate(this));
    // The indicator column holds one mark, not row numbers.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setMinimumWidth(fontMetrics().horizontalAdvance(u'W') * 2);
    useCompactRows(*this);
}

void DataGrid::setDatasetModel(dataset::DatasetModel* model) {
    model_ = model;
    setModel(model);
    for (const auto& c : datasetConnections_)
        disconnect(c);
    datasetConnections_.clear();
    if (model_) {
        connect(model_, &QAbstractItemModel::modelReset, this, &DataGrid::followDataset);
        if (auto* shown = model_->dataset()) {
            datasetConnections_ << connect(shown, &dataset::Dataset::currentChanged, this,
                                           &DataGrid::followDataset);
            datasetConnections_ << connect(shown, &dataset::Dataset::updatingRecord, this,
                                           &DataGrid::writeOpenEditor);
            datasetConnections_ << connect(shown, &dataset::Dataset::stateChanged, this,
                                           &DataGrid::closeEditorOnBrowse);
        }
    }
}

void DataGrid::followDataset() {
    auto* shown = shownDataset(model_);
    if (!shown || following_)
        return;
    const int row = shown->recNo() - 1;
    if (row < 0 || row >= model_->rowCount())
        return;
    following_ = true;
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    setCurrentIndex(model_->index(row, column));
    following_ = false;
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    auto* shown = shownDataset(model_);
    if (following_ || !shown || !shown->isOpen() || !current.isValid() || current.row() == previous.row())
        return;
    int row = current.row();
    // Leaving an untouched new row drops it: a row below it moves up by one before the move lands.
    if (shown->state() == dataset::DatasetState::Insert && !shown->isModified() && shown->recNo() - 1 < row)
        --row;
    following_ = true;
    // Moving to another row posts the row being edited, as the dataset does on any move.
    try {
        shown->setRecNo(row + 1);
    } catch (const std::exception& error) {
        // A refused post keeps the dataset on the row being edited: so does the view's cursor, so that what
        // is typed next goes into that row. The error is told here: thrown on, it would leave the view's key
        // or mouse handling half done.
        following_ = false;
        followDataset();
        Application::handleException(error);
        return;
    }
    following_ = false;
    followDataset(); // the view's current cell on the row the dataset stands on
}

void DataGrid::startEditing(const QModelIndex& index) {
    auto* shown = shownDataset(model_);
    if (!shown || !shown->isOpen() || editing(shown))
        return;
    try {
        if (shown->recNo() != index.row() + 1)
            shown->setRecNo(index.row() + 1);
        shown->edit();
    } catch (const std::exception& error) {
        emit model_->errorOccurred(QString::fromUtf8(error.what()));
    }
}

void DataGrid::writeOpenEditor() {
    if (writingEditor_ || state() != QAbstractItemView::EditingState)
        return;
    QWidget* editor = indexWidget(currentIndex());
    if (!editor)
        return;
    writingEditor_ = true;
    commitData(editor);
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    writingEditor_ = false;
}

void DataGrid::closeEditorOnBrowse() {
    if (writingEditor_ || editing(shownDataset(model_)) || state() != QAbstractItemView::EditingState)
        return;
    if (QWidget* editor = indexWidget(currentIndex()))
        QTableView::closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void DataGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTableView::closeEditor(editor, hint);
    // Escape in the editor undoes the edit it started when nothing else of the row has changed.
    auto* shown = shownDataset(model_);
    if (hint == QAbstractItemDelegate::RevertModelCache && !writingEditor_ && shown &&
        shown->state() == dataset::DatasetState::Edit && !shown->isModified())
        shown->cancel();
}

void DataGrid::selectCurrent() {
    const QModelIndex current = currentIndex();
    if (current.isValid() && selectionModel() && !selectionModel()->isSelected(current))
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
}

void DataGrid::mousePressEvent(QMouseEvent* event) {
    QTableView::mousePressEvent(event);
    // A click that dropped an untouched new row above it moved the rows up under the pointer: the cell selected
    // is the current one, not the one now under the pointer. So after a refused post kept the cursor where it
    // was.
    selectCurrent();
}

void DataGrid::keyPressEvent(QKeyEvent* event) {
    auto* shown = shownDataset(model_);
    if (event->key() == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier) && shown && shown->isOpen() &&
        shown->canModify() && !shown->isEmpty()) {
        if (Dialogs::current().okCancel(QStringLiteral("Delete record?")))
            shown->deleteRecord();
        return;
    }
    QTableView::keyPressEvent(event);
    // The view selects the cell it moved to after the move: where a refused post kept the cursor, the
    // highlight stays with it.
    selectCurrent();
}

} // namespace widgets
