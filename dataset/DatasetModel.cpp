/*
 * Shows a dataset as a table by passing its signals on as model notifications and answering a
 * view's questions from the dataset itself, with no copy of the rows. setDataset drops the old
 * connections before connectDataset makes new ones, so one dataset at a time drives the model.
 * Edits run the other way: setData converts the value, moves the cursor to the row and writes the
 * field. moveIndicator remembers in indicatorRow_ where the vertical header last showed its mark,
 * so that the old place can be redrawn too.
 */
#include "dataset/DatasetModel.h"

#include "dataset/DatasetError.h"

namespace dataset {

DatasetModel::DatasetModel(Dataset* dataset, QObject* parent)
    : QAbstractTableModel(parent) {
    setDataset(dataset);
}

// The switch happens inside a model reset, so views drop what they knew of the old rows. Null is
// allowed and leaves an empty table.
void DatasetModel::setDataset(Dataset* dataset) {
    beginResetModel();
    for (const auto& c : connections_)
        disconnect(c);
    connections_.clear();
    dataset_ = dataset;
    connectDataset();
    endResetModel();
}

// The "about to" signals must reach the model before the rows change and their partners after it,
// since Qt requires every begin call to be matched by its end call.
void DatasetModel::connectDataset() {
    if (!dataset_)
        return;
    Dataset* d = dataset_;
    connections_ << connect(d, &Dataset::rowsAboutToBeReset, this, [this] { beginResetModel(); });
    connections_ << connect(d, &Dataset::rowsReset, this, [this] { endResetModel(); });
    connections_ << connect(d, &Dataset::rowAboutToBeInserted, this,
                            [this](int row) { beginInsertRows({}, row, row); });
    connections_ << connect(d, &Dataset::rowInserted, this, [this](int) { endInsertRows(); });
    connections_ << connect(d, &Dataset::rowAboutToBeRemoved, this,
                            [this](int row) { beginRemoveRows({}, row, row); });
    connections_ << connect(d, &Dataset::rowRemoved, this, [this](int) { endRemoveRows(); });
    connections_ << connect(d, &Dataset::dataChanged, this, [this](int row) {
        if (row >= 0 && row < rowCount() && columnCount() > 0)
            emit QAbstractTableModel::dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    connections_ << connect(d, &Dataset::currentChanged, this, &DatasetModel::moveIndicator);
    connections_ << connect(d, &Dataset::stateChanged, this, &DatasetModel::moveIndicator);
    // The remembered row number means nothing after a reset, and views reload the whole header
    // anyway.
    connections_ << connect(d, &Dataset::rowsReset, this, [this] { indicatorRow_ = -1; });
    // Qt clears dataset_ before destroyed is sent, so rowCount and columnCount already give 0 here
    // and the reset empties the views.
    connections_ << connect(d, &QObject::destroyed, this, [this] {
        beginResetModel();
        connections_.clear();
        endResetModel();
    });
}

// A recNo of 3 puts the mark on row 2; no current row, or a closed dataset, gives -1 and no mark.
// The old row is redrawn only if it still exists.
void DatasetModel::moveIndicator() {
    const int row = dataset_ && dataset_->isOpen() ? dataset_->recNo() - 1 : -1;
    const int count = rowCount();
    if (indicatorRow_ >= 0 && indicatorRow_ < count && indicatorRow_ != row)
        emit headerDataChanged(Qt::Vertical, indicatorRow_, indicatorRow_);
    indicatorRow_ = row;
    if (row >= 0 && row < count)
        emit headerDataChanged(Qt::Vertical, row, row); // the mark follows the state too
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !dataset_ || !dataset_->isOpen())
        return 0;
    return dataset_->recordCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || !dataset_ || !dataset_->isOpen())
        return 0;
    return dataset_->fieldCount();
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || !dataset_ || !dataset_->isOpen())
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::TextAlignmentRole)
        return {};
    try {
        // The text comes from textOf for display and edit alike, so an editor starts with the
        // plain number without a currency sign.
        const QVariant value = dataset_->value(index.row(), index.column());
        if (role == Qt::TextAlignmentRole) {
            const bool number = isNumericType(dataset_->field(index.column()).type());
            return QVariant::fromValue(Qt::Alignment(number ? Qt::AlignRight : Qt::AlignLeft) |
                                       Qt::AlignVCenter);
        }
        return Field::textOf(value);
    } catch (const std::exception& error) {
        // A calculated field may fail; the cell shows nothing and the program hears why.
        emit const_cast<DatasetModel*>(this)->errorOccurred(QString::fromUtf8(error.what()));
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || !dataset_ || !dataset_->isOpen())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= dataset_->fieldCount())
            return {};
        return dataset_->field(section).name();
    }
    // Without a current row recNo() - 1 is -1, which matches no section, so no row is marked.
    if (section != dataset_->recNo() - 1)
        return QString();
    switch (dataset_->state()) {
    case DatasetState::Edit:
        return QString::fromUtf16(kEditRowMark);
    case DatasetState::Insert:
        return QString::fromUtf16(kInsertRowMark);
    default:
        return QString::fromUtf16(kCurrentRowMark);
    }
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    if (!index.isValid() || !dataset_ || !dataset_->isOpen() || index.column() >= dataset_->fieldCount())
        return result;
    const Field& field = dataset_->field(index.column());
    if (dataset_->canModify() && !field.isReadOnly() && !field.isCalculated())
        result |= Qt::ItemIsEditable;
    return result;
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid) || !dataset_ ||
        !(flags(index) & Qt::ItemIsEditable))
        return false;
    try {
        Field& field = dataset_->field(index.column());
        const QVariant converted = field.convert(value); // a bad value changes nothing, not even the row
        int row = index.row();
        if (dataset_->recNo() != row + 1) {
            // Leaving an untouched new row drops it, which moves the rows below it up by one.
            const bool dropsNewRow = dataset_->state() == DatasetState::Insert && !dataset_->isModified();
            // With an untouched new row at row 2 and a click on row 5, the move drops row 2 and
            // the clicked record becomes row 4. Without this step the value would land one record
            // too low. Rows above the new one keep their numbers.
            if (dropsNewRow && dataset_->recNo() - 1 < row)
                --row;
            dataset_->setRecNo(row + 1);
        }
        dataset_->edit();
        dataset_->setFieldValue(field.index(), converted);
        return true;
    } catch (const std::exception& error) {
        emit errorOccurred(QString::fromUtf8(error.what()));
        return false;
    }
}

} // namespace dataset
