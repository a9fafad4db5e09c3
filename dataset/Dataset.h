#pragma once
// A client cursor over rows of typed fields, the model that grids, navigators and handlers work on.
//
// Rows live in memory once opened. A posted change goes to the subclass's apply hook at once, or, in
// batch mode, stays pending until updateBatch() sends all pending changes together.

#include "dataset/Field.h"

#include <QList>
#include <QObject>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace dataset {

enum class DatasetState { Inactive, Browse, Edit, Insert, CalcFields };

QString stateName(DatasetState state);

class Dataset : public QObject {
    Q_OBJECT
public:
    explicit Dataset(QObject* parent = nullptr);
    ~Dataset() override;

    // Name used in messages, e.g. the table name.
    QString name() const { return name_; }
    void setName(const QString& name) { name_ = name; }

    void open();
    void close();
    bool isOpen() const { return state_ != DatasetState::Inactive; }
    DatasetState state() const { return state_; }

    // Rows in the cursor, pending new rows and a row being inserted included.
    int recordCount() const { return static_cast<int>(rows_.size()); }
    // 1-based position of the current row; 0 when there is none.
    int recNo() const;
    void setRecNo(int recNo);

    // Fields stay valid until the dataset is destroyed or an open brings a different field list.
    int fieldCount() const { return static_cast<int>(fields_.size()); }
    Field& field(int index) const;
    Field& fieldByName(const QString& name) const; // case-insensitive; throws "Field “X” not found"
    Field* findField(const QString& name) const;   // case-insensitive; nullptr when missing
    QStringList fieldNames() const;

    void first();
    void prior();
    void next();
    void last();
    int moveBy(int distance); // returns how far it moved
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    bool isEmpty() const { return rows_.empty(); }

    void edit();
    void insert(); // new row before the current one
    void append(); // new row after the last one
    void post();
    void cancel();
    void deleteRecord();
    void refresh();
    virtual bool canModify() const { return !readOnly_; }
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool isModified() const { return modified_; }

    // Data-aware controls: while disabled, no signal is sent; enabling the last time sends rowsReset.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disableCount_ > 0; }

    // Batch mode: posted changes stay in the cursor until updateBatch().
    bool batchUpdates() const { return batchUpdates_; }
    int pendingChangeCount() const;
    void updateBatch();
    void cancelBatch();
    // Takes the rows without a pending change out of the cursor (the server keeps them): a cursor that only
    // gathers new rows can send them part by part inside one transaction and hold no more than one part.
    void dropSentRows();

    // Value of any row for grids; the row being edited shows its edit buffer.
    QVariant value(int row, int fieldIndex) const;
    // Value of the active record, what Field::value() reads.
    QVariant fieldValue(int fieldIndex) const;
    // The same value where it is stored, for readers that only look at it; nullptr for a calculated field,
    // while calculating, or without an active record.
    // Inline: read for every field of every row a program computes with.
    const QVariant* storedFieldValue(int fieldIndex) const {
        if (state_ == DatasetState::Inactive || state_ == DatasetState::CalcFields || current_ < 0 ||
            current_ >= recordCount() || fieldIndex < 0 || fieldIndex >= dataFieldCount())
            return nullptr;
        const QVector<QVariant>& values = state_ == DatasetState::Edit || state_ == DatasetState::Insert
                                              ? buffer_
                                              : rows_[static_cast<std::size_t>(current_)].values;
        return fieldIndex < values.size() ? &values[fieldIndex] : nullptr;
    }
    // Stores an already converted value into the record being edited or inserted.
    void setFieldValue(int fieldIndex, const QVariant& value);

    // Calculated fields exist only in the program; the handler fills them for each record fetched.
    void addCalculatedField(const FieldDef& def);
    void setCalcFieldsHandler(std::function<void(Dataset&)> handler);

signals:
    void opened();
    void closed();
    void stateChanged();
    void currentChanged();
    // Before a post, or a move that posts or drops the row being edited: controls holding an edit of their
    // own (a grid's open cell editor) write it into the record now.
    void updatingRecord();
    void dataChanged(int row);
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void rowsAboutToBeReset();
    void rowsReset();

protected:
    struct DataRow {
        QVector<QVariant> values;
        QVariant key; // identity of the row at the source, null when it has none
    };

    enum class ChangeKind { Insert, Update, Delete };
    // Refers to the cursor's own values, valid while applyChange or applyBatch runs: a batch of a million
    // rows is sent without a copy of them.
    struct RowChange {
        ChangeKind kind;
        const QVector<QVariant>& values;   // new values (insert, update)
        const QVector<QVariant>& original; // values as read (update, delete)
        const QVariant& key;
    };

    // Reads the field list and all rows; throws on failure (the dataset then stays closed).
    virtual void readData(QList<FieldDef>& fields, std::vector<DataRow>& rows) = 0;
    virtual void releaseData() {}
    // Applies one posted change at the source; returns the new row's key for an insert. A throw keeps
    // the dataset as it was (the row stays in Edit or Insert).
    virtual QVariant applyChange(const RowChange& change) = 0;
    // Applies all pending changes as one unit, or none; returns the keys of inserts in order of changes.
    virtual std::vector<QVariant> applyBatch(const std::vector<RowChange>& changes);

    void setBatchUpdates(bool enabled);
    [[noreturn]] void fail(const QString& message) const;

private:
    enum class RowStatus : unsigned char { Unchanged, Modified, Inserted };
    // What few rows need: a row gathered for a batch costs its values and its key alone.
    struct RowExtra {
        QVector<QVariant> original; // before the first pending change of a row edited in batch mode
        QVector<QVariant> calc;     // calculated fields
    };
    struct Row {
        QVector<QVariant> values;
        QVariant key;
        std::unique_ptr<RowExtra> extra;
        RowStatus status = RowStatus::Unchanged;
        bool calcValid = false;

        const QVector<QVariant>& original() const;
        const QVector<QVariant>& calc() const;
        RowExtra& extras();
        void dropOriginal();
    };
    struct PendingDelete {
        int position;
        Row row;
    };

    void checkOpen() const;
    void checkCanModify() const;
    void checkBrowseMode();
    void setState(DatasetState state);
    void setCurrent(int row, bool bof, bool eof);
    void insertRowAt(int position, bool eof);
    void buildFields(const QList<FieldDef>& dataFields);
    void calculate(int row) const;
    void removeRow(int row);
    void resetRows(std::vector<Row> rows);
    int dataFieldCount() const { return fieldCount() - static_cast<int>(calcDefs_.size()); }
    QVector<QVariant> nullValues() const;
    bool notifying() const { return disableCount_ == 0; }

    QString name_;
    DatasetState state_ = DatasetState::Inactive;
    std::vector<std::unique_ptr<Field>> fields_;
    QList<FieldDef> calcDefs_;
    std::function<void(Dataset&)> calcHandler_;
    mutable std::vector<Row> rows_;
    std::vector<PendingDelete> pendingDeletes_;
    QVector<QVariant> buffer_;
    int current_ = -1;
    mutable int calcRow_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    bool modified_ = false;
    bool readOnly_ = false;
    bool batchUpdates_ = false;
    int disableCount_ = 0;
};

} // namespace dataset
