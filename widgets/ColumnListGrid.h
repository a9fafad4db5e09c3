#pragma once
// A data grid whose columns come from a column list: entries of four tab-separated values — field name,
// display width in characters, title ("~" starts its second line) and a read-only flag ("F": not read-only).
// When the dataset opens, an entry whose field the dataset lacks is dropped. The grid's current row and the
// dataset's current record move together, whichever of them is moved; Enter moves to the next column, and
// rows are neither inserted nor deleted from the keyboard.

#include <QStringList>
#include <QTableView>
#include <vector>

namespace dataset {
class Dataset;
class DatasetModel;
} // namespace dataset

namespace widgets {

class ColumnTitles;

struct GridColumn {
    QString fieldName;
    int widthInCharacters = 10;
    QString title;
    bool readOnly = false;

    // Throws std::invalid_argument naming the entry when it does not have four tab-separated values.
    static GridColumn parse(const QString& entry);
};

class ColumnListGrid : public QTableView {
    Q_OBJECT
public:
    explicit ColumnListGrid(QWidget* parent = nullptr);

    void setSelected(const QStringList& entries);
    const std::vector<GridColumn>& columns() const { return columns_; }
    void setDataset(dataset::Dataset* dataset);
    // Shows a data source the window owns instead of the grid's own; the grid does not take it over.
    void setDatasetModel(dataset::DatasetModel* model);
    dataset::DatasetModel* datasetModel() const { return model_; }

    // The columns shown now, in order, by field name.
    QStringList visibleFields() const;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct SizedColumn {
        int logical;
        int width;      // from the list's width in characters
        int titleWidth; // its title's longest line
    };
    void applyColumns();
    void fitIntoGrid(std::vector<SizedColumn>& columns) const;
    void followDataset();

    std::vector<GridColumn> columns_;
    dataset::DatasetModel* model_;
    ColumnTitles* titles_;
    QMetaObject::Connection datasetMoved_;
    QMetaObject::Connection modelReset_;
    bool following_ = false;
};

} // namespace widgets
