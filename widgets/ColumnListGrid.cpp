/*
 * Shows a dataset in a table whose columns, titles, widths and read-only marks come from a list of
 * text entries. Data runs from the DatasetModel through the ColumnTitles proxy to the view. The
 * list and the dataset may be set in either order, because applyColumns does nothing until both
 * are present and runs again after a model reset. The grid's current row and the dataset's current
 * record follow each other, and following_ keeps a move in one direction from setting off the
 * other.
 */
#include "widgets/ColumnListGrid.h"

#include "dataset/Dataset.h"
#include "dataset/DatasetModel.h"
#include "widgets/DataGrid.h"

#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QMap>
#include <QSet>
#include <QStyle>
#include <algorithm>
#include <stdexcept>

namespace widgets {

// Titles from the column list in place of the field names; columns the list marks read-only not editable.
class ColumnTitles : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Both are keyed by logical column, which is also the field's index, so moving header sections
    // leaves them valid.
    QMap<int, QString> titles;
    QSet<int> readOnly;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && titles.contains(section))
            return titles.value(section);
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        const Qt::ItemFlags flags = QIdentityProxyModel::flags(index);
        return readOnly.contains(index.column()) ? flags & ~Qt::ItemIsEditable : flags;
    }
    // The flags only keep views from opening an editor; a direct setData call has to be refused
    // here as well.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        return !readOnly.contains(index.column()) && QIdentityProxyModel::setData(index, value, role);
    }
    void setTitles(QMap<int, QString> newTitles) {
        titles = std::move(newTitles);
        // With no columns the last section would be -1, which is not a valid range to announce.
        if (columnCount() > 0)
            emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    }
};

// "Name<tab>12<tab>Staff~name<tab>F" gives field Name, 12 characters wide, editable. Only "T" or
// "t" marks a column read-only; any other flag leaves it editable.
GridColumn GridColumn::parse(const QString& entry) {
    const QStringList parts = entry.split(u'\t');
    bool widthOk = false;
    const int width = parts.size() == 4 ? parts[1].toInt(&widthOk) : 0;
    if (parts.size() != 4 || !widthOk || width <= 0)
        throw std::invalid_argument(
            QStringLiteral(
                "Grid column entry \u201C%1\u201D must hold a field name, a width in characters, a title and a "
                "read-only flag, separated by tabs.")
                .arg(QString(entry).replace(u'\t', QStringLiteral("\\t")))
                .toStdString());
    return GridColumn{parts[0], width, parts[2], parts[3].compare(u"T", Qt::CaseInsensitive) == 0};
}

ColumnListGrid::ColumnListGrid(QWidget* parent)
    : QTableView(parent)
    , model_(new dataset::DatasetModel(nullptr, this))
    , titles_(new ColumnTitles(this)) {
    // The proxy stays the view's model from here on; setDatasetModel exchanges only the model
    // beneath it.
    titles_->setSourceModel(model_);
    setModel(titles_);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setSectionsClickable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setSelectionMode(QAbstractItemView::SingleSelection);
    useCompactRows(*this);
    setDatasetModel(model_);
}

void ColumnListGrid::setSelected(const QStringList& entries) {
    std::vector<GridColumn> parsed;
    for (const QString& entry : entries)
        parsed.push_back(GridColumn::parse(entry));
    // Reached only when every entry has parsed, so a bad entry throws with the former columns
    // still in place.
    columns_ = std::move(parsed);
    applyColumns();
}

void ColumnListGrid::setDataset(dataset::Dataset* target) {
    model_->setDataset(target);
    // The same model is set again to move the currentChanged connection to the new dataset.
    setDatasetModel(model_);
}

void ColumnListGrid::setDatasetModel(dataset::DatasetModel* model) {
    model_ = model;
    titles_->setSourceModel(model_);
    // Without this the grid would go on following the former dataset, and each call would add
    // another connection.
    disconnect(modelReset_);
    disconnect(datasetMoved_);
    // Connected after setSourceModel, so the proxy and the view have dealt with the reset before
    // the columns are laid out and the current row is set again.
    modelReset_ = connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        applyColumns();
        followDataset();
    });
    if (dataset::Dataset* target = model_->dataset())
        datasetMoved_ =
            connect(target, &dataset::Dataset::currentChanged, this, &ColumnListGrid::followDataset);
    applyColumns();
    followDataset();
}

// Code moved the dataset: the grid's current row goes with it, into view.
void ColumnListGrid::followDataset() {
    const dataset::Dataset* shown = model_->dataset();
    if (!shown || following_)
        return;
    // Records count from 1 and rows from 0: record 5 is row 4, and a recNo of 0 gives -1, which
    // leaves the grid where it is.
    const int row = shown->recNo() - 1;
    if (row < 0 || row >= model_->rowCount())
        return;
    following_ = true;
    // The user's column is kept; without a current cell the first in display order is taken. An
    // empty header answers -1, hence the max below.
    const int column =
        currentIndex().isValid() ? currentIndex().column() : horizontalHeader()->logicalIndex(0);
    setCurrentIndex(model()->index(row, std::max(column, 0)));
    following_ = false;
}

// The user moved the grid: the dataset's current record goes with it (posting an edited row, as any move).
void ColumnListGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    dataset::Dataset* shown = model_->dataset();
    // Sideways moves and rows the dataset is already on stop here, so stepping through the columns
    // of a row does not move the dataset.
    if (following_ || !shown || !shown->isOpen() || !current.isValid() || current.row() == previous.row() ||
        shown->recNo() == current.row() + 1)
        return;
    following_ = true;
    try {
        shown->setRecNo(current.row() + 1);
    } catch (...) {
        // Left set after a failed move, the flag would stop the following in both directions.
        following_ = false;
        throw;
    }
    following_ = false;
}

void ColumnListGrid::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState &&
        currentIndex().isValid()) {
        // Enter moves to the next column shown, as Tab does.
        const int visual = horizontalHeader()->visualIndex(currentIndex().column());
        // Searches in display order, since sections may have been moved, and skips hidden ones. On
        // the last shown column Enter is swallowed and the cell stays current.
        for (int next = visual + 1; next < horizontalHeader()->count(); ++next) {
            const int logical = horizontalHeader()->logicalIndex(next);
            if (!horizontalHeader()->isSectionHidden(logical)) {
                setCurrentIndex(model()->index(currentIndex().row(), logical));
                break;
            }
        }
        return;
    }
    QTableView::keyPressEvent(event);
}

// The list's widths are the design's for a grid of the design's size: where the font makes them wider than
// the grid, the room beyond each title is shared out so that every column shows, rather than the last ones
// beyond the right edge.
void ColumnListGrid::fitIntoGrid(std::vector<SizedColumn>& columns) const {
    const int frame = 2 * frameWidth();
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int available = width() - frame - verticalHeader()->sizeHint().width() - scrollBar;
    int total = 0;
    int slack = 0;
    for (const SizedColumn& column : columns) {
        // A column counts at least its title's width, because applyColumns never makes it
        // narrower; slack is the part that can be given up.
        total += std::max(column.width, column.titleWidth);
        slack += std::max(column.width - column.titleWidth, 0);
    }
    // The slack test also keeps the division below from dividing by zero.
    if (available <= 0 || total <= available || slack == 0)
        return;
    // Say 300 pixels are available for widths 200 and 150 with titles of 80 and 100. The excess is
    // 50 and the slack 170, so keep is about 0.706 and the widths become 164 and 135. Rounding
    // down keeps the sum within the room. If the titles alone do not fit, keep is 0 and the
    // columns shrink to their titles.
    const double keep = std::max(0.0, 1.0 - double(total - available) / slack);
    for (SizedColumn& column : columns) {
        const int room = std::max(column.width - column.titleWidth, 0);
        column.width = column.titleWidth + int(room * keep);
    }
}

void ColumnListGrid::applyColumns() {
    auto* header = horizontalHeader();
    const int fieldCount = model_->columnCount();
    const auto* shownData = model_->dataset();
    if (!shownData || columns_.empty())
        return;
    std::vector<bool> shown(static_cast<size_t>(fieldCount), false);
    QMap<int, QString> titles;
    QSet<int> readOnly;
    int position = 0;
    std::vector<SizedColumn> sized;
    const int charWidth = fontMetrics().averageCharWidth();
    // A title is shown whole: a column narrower than its title's longest line grows to it.
    const QFontMetrics titleMetrics = header->fontMetrics();
    const int titleMargins = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 4;
    for (const GridColumn& column : columns_) {
        const dataset::Field* field = shownData->findField(column.fieldName);
        if (!field || field->index() >= fieldCount)
            continue; // the dataset lacks it: the entry is dropped
        const int logical = field->index();
        shown[static_cast<size_t>(logical)] = true;
        // Each move shifts other sections, so the visual index is looked up afresh. With fields A,
        // B, C and the list C, A, the order becomes C, A, B. The position advances only for fields
        // found, which leaves no gaps among the listed columns.
        header->moveSection(header->visualIndex(logical), position++);
        // A "~" in a title stands for a line break, and the widest line sets the title's width.
        const QString title = QString(column.title).replace(u'~', u'\n');
        int titleWidth = 0;
        for (const QString& line : title.split(u'\n'))
            titleWidth = std::max(titleWidth, titleMetrics.horizontalAdvance(line) + titleMargins);
        // 10 characters at an average of 7 pixels make 78 pixels.
        sized.push_back({logical, column.widthInCharacters * charWidth + 8, titleWidth});
        titles.insert(logical, title);
        if (column.readOnly)
            readOnly.insert(logical);
    }
    fitIntoGrid(sized);
    for (const SizedColumn& column : sized)
        header->resizeSection(column.logical, std::max(column.width, column.titleWidth));
    titles_->readOnly = std::move(readOnly);
    titles_->setTitles(std::move(titles));
    // Goes over every field, so a column hidden under an earlier list shows again once it is
    // listed.
    for (int logical = 0; logical < fieldCount; ++logical)
        header->setSectionHidden(logical, !shown[static_cast<size_t>(logical)]);
    header->setMinimumHeight(2 * fontMetrics().height() + 6); // two title lines
}

QStringList ColumnListGrid::visibleFields() const {
    QStringList names;
    const auto* header = horizontalHeader();
    const auto* shownData = model_->dataset();
    if (!shownData)
        return names;
    // Walks the display order, so the names come as the user sees the columns, not in field order.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical) && logical < shownData->fieldCount())
            names << shownData->field(logical).name();
    }
    return names;
}

} // namespace widgets
