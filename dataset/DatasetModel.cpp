#include "dataset/DatasetModel.h"

#include "dataset/DatasetError.h"

#include <algorithm>

namespace dataset {

DatasetModel::DatasetModel(Dataset* dataset, QObject* parent)
    : QAbstractTableModel(parent) {
    setDataset(dataset);
}

void DatasetModel::setDataset(Dataset* dataset) {
    beginResetModel();
    for (const auto& c : connections_)
        disconnect(c);
    connections_.clear();
    dataset_ = dataset;
    connectDataset();
    resetFetched();
    endResetModel();
}

// Connected before any grid connects to the dataset, so that the current record is handed out before a
// grid that follows the dataset looks for it.
void DatasetModel::connectDataset() {
    if (!dataset_)
        return;
    Dataset* d = dataset_;
    connections_ << connect(d, &Dataset::rowsAboutToBeReset, this, [this] {
        ++changing_;
        beginResetModel();
    });
    connections_ << connect(d, &Dataset::rowsReset, this, [this] {
        resetFetched();
        indicatorRow_ = -1;
        endResetModel();
        --changing_;
    });
    // A row inserted or removed beyond the rows handed out changes nothing a view holds.
    connections_ << connect(d, &Dataset::rowAboutToBeInserted, this, [this](int row) {
        rowShown_ = row <= fetched_;
        if (!rowShown_)
            return;
        ++changing_;
        beginInsertRows({}, row, row);
    });
    connections_ << connect(d, &Dataset::rowInserted, this, [this](int) {
        if (!rowShown_)
            return;
        ++fetched_;
        endInsertRows();
        --changing_;
    });
    connections_ << connect(d, &Dataset::rowAboutToBeRemoved, this, [this](int row) {
        rowShown_ = row < fetched_;
        if (!rowShown_)
            return;
        ++changing_;
        beginRemoveRows({}, row, row);
    });
    connections_ << connect(d, &Dataset::rowRemoved, this, [this](int) {
        if (!rowShown_)
            return;
        --fetched_;
        endRemoveRows();
        --changing_;
    });
    connections_ << connect(d, &Dataset::dataChanged, this, [this](int row) {
        if (row >= 0 && row < rowCount() && columnCount() > 0)
            emit QAbstractTableModel::dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    connections_ << connect(d, &Dataset::currentChanged, this, &DatasetModel::moveIndicator);
    connections_ << connect(d, &Dataset::stateChanged, this, &DatasetModel::moveIndicator);
    connections_ << connect(d, &QObject::destroyed, this, [this] {
        beginResetModel();
        connections_.clear();
        fetched_ = 0;
        endResetModel();
    });
}

int DatasetModel::records() const {
    return dataset_ && dataset_->isOpen() ? dataset_->recordCount() : 0;
}

// The first chunk, and at least the rows up to the current record.
void DatasetModel::resetFetched() {
    const int current = dataset_ && dataset_->isOpen() ? dataset_->recNo() : 0;
    fetched_ = std::min(records(), std::max(kFetchChunk, current));
}

void DatasetModel::handOutUpTo(int count) {
    count = std::min(count, records());
    if (count <= fetched_)
        return;
    ++changing_;
    beginInsertRows({}, fetched_, count - 1);
    fetched_ = count;
    endInsertRows();
    --changing_;
}

bool DatasetModel::canFetchMore(const QModelIndex& parent) const {
    // Not while a change is announced: a view or tester that asks from within its signals gets the rows
    // once the change is over.
    return !parent.isValid() && changing_ == 0 && fetched_ < records();
}

void DatasetModel::fetchMore(const QModelIndex& parent) {
    if (canFetchMore(parent))
        handOutUpTo(fetched_ + kFetchChunk);
}

void DatasetModel::moveIndicator() {
    if (changing_ > 0) // within a reset, which hands out the current record and repaints every mark
        return;
    const int row = dataset_ && dataset_->isOpen() ? dataset_->recNo() - 1 : -1;
    handOutUpTo(row + 1);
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
    // Rows taken out while controls are disabled are not claimed until the reset that ends it.
    return std::min(fetched_, records());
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
        const QVariant value = dataset_->value(index.row(), index.column());
        if (role == Qt::TextAlignmentRole) {
            const bool number = isNumericType(dataset_->field(index.column()).type());
            return QVariant::fromValue(Qt::Alignment(number ? Qt::AlignRight : Qt::AlignLeft) |
                                       Qt::AlignVCenter);
        }
        if (role == Qt::DisplayRole)
            return dataset_->field(index.column()).displayText(value);
        return Field::textOf(value);
    } catch (const std::exception& error) {
        // A calculated field may fail while a view paints; the cell shows nothing, and the program hears
        // why once, after the paint, however many cells failed.
        const_cast<DatasetModel*>(this)->reportLater(QString::fromUtf8(error.what()));
        return {};
    }
}

void DatasetModel::reportLater(const QString& message) {
    if (reportPending_)
        return;
    reportPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            reportPending_ = false;
            emit errorOccurred(message);
        },
        Qt::QueuedConnection);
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
