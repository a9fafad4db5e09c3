/*
 * Holds the rows of a dataset in memory and moves a cursor, an edit buffer and a state over them.
 * Opening takes the rows from the subclass's readData; edits collect in buffer_ and reach the row
 * when it is posted. A post then either goes through applyChange at once or, in batch mode, marks
 * the row until updateBatch hands all marked rows and pending deletes to applyBatch. Moves first
 * settle an open edit through checkBrowseMode and then set the position through setCurrent, which
 * also calculates the record. Signals are sent only while controls are enabled.
 */
#include "dataset/Dataset.h"

#include "dataset/DatasetError.h"

#include <algorithm>

namespace dataset {

QString stateName(DatasetState state) {
    switch (state) {
    case DatasetState::Inactive:
        return QStringLiteral("Inactive");
    case DatasetState::Browse:
        return QStringLiteral("Browse");
    case DatasetState::Edit:
        return QStringLiteral("Edit");
    case DatasetState::Insert:
        return QStringLiteral("Insert");
    case DatasetState::CalcFields:
        return QStringLiteral("CalcFields");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

Dataset::Dataset(QObject* parent)
    : QObject(parent) {}

Dataset::~Dataset() = default;

void Dataset::fail(const QString& message) const {
    throw DatasetError(message);
}

void Dataset::checkOpen() const {
    if (!isOpen())
        fail(QStringLiteral("Dataset \u201C%1\u201D is closed; open it first").arg(name_));
}

void Dataset::checkCanModify() const {
    if (!canModify())
        fail(QStringLiteral("Dataset \u201C%1\u201D cannot be modified").arg(name_));
}

// Sends stateChanged only for a real change. Methods that also move the cursor assign state_
// directly and send the signal themselves once the new position is set; calculate assigns it
// directly so that its passing CalcFields state sends none.
void Dataset::setState(DatasetState state) {
    if (state_ == state)
        return;
    state_ = state;
    if (notifying())
        emit stateChanged();
}

namespace {

// RowChange holds references, so an absent list needs an object that outlives the call; a
// temporary would leave the reference dangling.
const QVector<QVariant>& noValues() {
    static const QVector<QVariant> none;
    return none;
}

const QVariant& noKey() {
    static const QVariant none;
    return none;
}

} // namespace

const QVector<QVariant>& Dataset::Row::original() const {
    return extra ? extra->original : noValues();
}

const QVector<QVariant>& Dataset::Row::calc() const {
    return extra ? extra->calc : noValues();
}

// Creates the extra block at its first use. Reading through original() or calc() creates none and
// gives an empty list instead.
Dataset::RowExtra& Dataset::Row::extras() {
    if (!extra)
        extra = std::make_unique<RowExtra>();
    return *extra;
}

// Gives back the memory of the saved values, and of the whole block when no calculated values need
// it.
void Dataset::Row::dropOriginal() {
    if (!extra)
        return;
    extra->original = {}; // clear() would keep the capacity
    if (extra->calc.isEmpty())
        extra.reset();
}

// One default QVariant, which is null, for each data field; calculated fields have no place in the
// edit buffer.
QVector<QVariant> Dataset::nullValues() const {
    return QVector<QVariant>(dataFieldCount());
}

// ---- opening and closing ----

void Dataset::buildFields(const QList<FieldDef>& dataFields) {
    // Data fields come first and calculated ones last; dataFieldCount and the index arithmetic on
    // calculated values depend on this order.
    QList<FieldDef> all = dataFields;
    all.append(calcDefs_);
    bool same = static_cast<int>(fields_.size()) == all.size();
    for (int i = 0; same && i < all.size(); ++i)
        same = fields_[static_cast<std::size_t>(i)]->def() == all[i];
    // Keeping the Field objects when the definitions are equal lets pointers and references to
    // them survive a close and reopen.
    if (same)
        return;
    fields_.clear();
    for (int i = 0; i < all.size(); ++i)
        fields_.push_back(std::make_unique<Field>(*this, i, all[i]));
}

void Dataset::open() {
    if (isOpen())
        return;
    QList<FieldDef> defs;
    std::vector<DataRow> data;
    // Reads before anything in the cursor changes, so a throw here leaves the dataset closed with
    // its old fields.
    readData(defs, data);
    // Compared without case because findField also ignores it: the calculated field would
    // otherwise be hidden behind the data field.
    for (const auto& calc : calcDefs_)
        if (std::any_of(defs.begin(), defs.end(), [&calc](const FieldDef& d) {
                return d.name.compare(calc.name, Qt::CaseInsensitive) == 0;
            }))
            fail(QStringLiteral("Calculated field \u201C%1\u201D has the name of a field of dataset \u201C%2\u201D")
                     .arg(calc.name, name_));
    if (notifying())
        emit rowsAboutToBeReset();
    buildFields(defs);
    rows_.clear();
    rows_.reserve(data.size());
    for (auto& d : data) {
        Row row;
        row.values = std::move(d.values);
        if (row.values.size() != defs.size()) // resizing copies a row shared by rows of NULLs
            row.values.resize(defs.size());
        row.key = std::move(d.key);
        rows_.push_back(std::move(row));
    }
    pendingDeletes_.clear();
    modified_ = false;
    // Must be Browse before the first record is calculated, since calculate puts back the state it
    // found.
    state_ = DatasetState::Browse;
    try {
        setCurrent(rows_.empty() ? -1 : 0, true, rows_.empty()); // calculates the first record
    } catch (...) {
        // A failing calculation fails the open: the dataset stays closed, and views see the reset end.
        rows_.clear();
        current_ = -1;
        bof_ = eof_ = true;
        state_ = DatasetState::Inactive;
        releaseData();
        if (notifying())
            emit rowsReset();
        throw;
    }
    if (notifying()) {
        emit rowsReset();
        emit opened();
        emit stateChanged();
    }
}

// An open edit and pending batch changes are dropped without being sent. The fields stay, so they
// can still be looked up while the dataset is closed.
void Dataset::close() {
    if (!isOpen())
        return;
    if (notifying())
        emit rowsAboutToBeReset();
    rows_.clear();
    pendingDeletes_.clear();
    buffer_.clear();
    modified_ = false;
    current_ = -1;
    bof_ = eof_ = true;
    state_ = DatasetState::Inactive;
    releaseData();
    if (notifying()) {
        emit rowsReset();
        emit closed();
        emit stateChanged();
    }
}

// ---- fields ----

Field& Dataset::field(int index) const {
    if (index < 0 || index >= fieldCount())
        fail(QStringLiteral("Dataset \u201C%1\u201D has no field number %2 (it has %3)")
                 .arg(name_, QString::number(index), QString::number(fieldCount())));
    return *fields_[static_cast<std::size_t>(index)];
}

// Exact spelling wins over a match that differs in case; among equals the first field in order is
// taken.
Field* Dataset::findField(const QString& fieldName) const {
    // Names mostly come as the fields spell them: an exact match is found at a fraction of the cost.
    for (const auto& f : fields_)
        if (f->name() == fieldName)
            return f.get();
    for (const auto& f : fields_)
        if (f->name().compare(fieldName, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field& Dataset::fieldByName(const QString& fieldName) const {
    if (Field* f = findField(fieldName))
        return *f;
    if (name_.isEmpty())
        fail(QStringLiteral("Field \u201C%1\u201D not found").arg(fieldName));
    fail(QStringLiteral("Field \u201C%1\u201D not found in \u201C%2\u201D").arg(fieldName, name_));
}

QStringList Dataset::fieldNames() const {
    QStringList names;
    for (const auto& f : fields_)
        names << f->name();
    return names;
}

// ---- values ----

QVariant Dataset::value(int row, int fieldIndex) const {
    // A row or field out of range gives a null value, but a closed dataset throws.
    checkOpen();
    if (row < 0 || row >= recordCount() || fieldIndex < 0 || fieldIndex >= fieldCount())
        return {};
    const int dataFields = dataFieldCount();
    if (fieldIndex >= dataFields) {
        // Calculated values of rows other than the current one are made when first asked for. With
        // 5 data fields, field 6 is then entry 1 of the calculated values.
        if (!rows_[static_cast<std::size_t>(row)].calcValid)
            const_cast<Dataset*>(this)->calculate(row);
        return rows_[static_cast<std::size_t>(row)].calc().value(fieldIndex - dataFields);
    }
    // The buffer is shown only for the current row; before its post an inserted row has no values
    // of its own.
    if (row == current_ && (state_ == DatasetState::Edit || state_ == DatasetState::Insert))
        return buffer_.value(fieldIndex);
    return rows_[static_cast<std::size_t>(row)].values.value(fieldIndex);
}

QVariant Dataset::fieldValue(int fieldIndex) const {
    checkOpen();
    if (state_ == DatasetState::CalcFields) {
        // The handler sees the record being calculated, which for a grid reading other rows is not
        // the current one.
        const Row& row = rows_[static_cast<std::size_t>(calcRow_)];
        const int dataFields = dataFieldCount();
        if (fieldIndex >= dataFields)
            return row.calc().value(fieldIndex - dataFields);
        // CalcFields hides whether an edit is open, so a filled buffer tells it: post, cancel and
        // close empty it. The handler thus calculates from the values just typed.
        return calcRow_ == current_ && !buffer_.isEmpty() ? buffer_.value(fieldIndex)
                                                          : row.values.value(fieldIndex);
    }
    if (current_ < 0)
        return {};
    return value(current_, fieldIndex);
}

// While calculating, only calculated fields can be set and the value goes to the row being
// calculated. Otherwise only writable data fields can be set, in Edit or Insert, and the value
// goes to the buffer.
void Dataset::setFieldValue(int fieldIndex, const QVariant& newValue) {
    checkOpen();
    Field& f = field(fieldIndex);
    const int dataFields = dataFieldCount();
    if (state_ == DatasetState::CalcFields) {
        if (fieldIndex < dataFields)
            fail(QStringLiteral("Field \u201C%1\u201D cannot be set while calculated fields are computed")
                     .arg(f.name()));
        // The list already has its full size, as calculate makes it before it calls the handler.
        rows_[static_cast<std::size_t>(calcRow_)].extras().calc[fieldIndex - dataFields] = newValue;
        return;
    }
    if (f.isCalculated())
        fail(QStringLiteral("Field \u201C%1\u201D is calculated and cannot be set").arg(f.name()));
    if (f.isReadOnly())
        fail(QStringLiteral("Field \u201C%1\u201D cannot be modified").arg(f.name()));
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert)
        fail(QStringLiteral("Dataset \u201C%1\u201D is not in edit or insert mode; cannot set field \u201C%2\u201D")
                 .arg(name_, f.name()));
    buffer_[fieldIndex] = newValue;
    modified_ = true;
    rows_[static_cast<std::size_t>(current_)].calcValid = false;
    // Each change of a field value recalculates the record being edited; views hear of the change either way.
    try {
        calculate(current_);
    } catch (...) {
        if (notifying())
            emit dataChanged(current_);
        throw;
    }
    if (notifying())
        emit dataChanged(current_);
}

// ---- calculated fields ----

void Dataset::addCalculatedField(const FieldDef& def) {
    if (isOpen())
        fail(QStringLiteral("Close dataset \u201C%1\u201D before adding calculated field \u201C%2\u201D").arg(name_, def.name));
    FieldDef calc = def;
    // Set here whatever the caller passed, because setFieldValue relies on it to refuse writes
    // from outside the handler.
    calc.calculated = true;
    calcDefs_.append(calc);
    // Added to both lists together, as dataFieldCount is the difference of their sizes. The field
    // can be found before the first open.
    fields_.push_back(std::make_unique<Field>(*this, fieldCount(), calc));
}

void Dataset::setCalcFieldsHandler(std::function<void(Dataset&)> handler) {
    calcHandler_ = std::move(handler);
}

// Runs the handler for one row with the state set to CalcFields, which makes fieldValue and
// setFieldValue work on calcRow_. It is const because reading a value may trigger it.
void Dataset::calculate(int row) const {
    if (calcDefs_.isEmpty() || row < 0 || row >= recordCount())
        return;
    auto* self = const_cast<Dataset*>(this);
    Row& r = rows_[static_cast<std::size_t>(row)];
    // Starts from nulls, so a field that the handler leaves out does not keep its earlier value.
    r.extras().calc = QVector<QVariant>(calcDefs_.size());
    // Set before the handler runs, so that reading a calculated field of this row through value()
    // does not start the calculation again.
    r.calcValid = true;
    if (!self->calcHandler_)
        return;
    const DatasetState saved = state_;
    self->state_ = DatasetState::CalcFields;
    calcRow_ = row;
    try {
        self->calcHandler_(*self);
    } catch (...) {
        // Without this a throwing handler would leave the dataset in CalcFields, where edits are
        // refused.
        self->state_ = saved;
        throw;
    }
    self->state_ = saved;
}

// ---- navigation ----

int Dataset::recNo() const {
    // While calculating, the record being calculated is the current one.
    return state_ == DatasetState::CalcFields ? calcRow_ + 1 : current_ + 1;
}

// Sets position and end flags together. currentChanged depends on the index alone, so callers that
// put another row at the same index set current_ to -1 first.
void Dataset::setCurrent(int row, bool bof, bool eof) {
    const bool moved = row != current_;
    current_ = row;
    bof_ = bof;
    eof_ = eof;
    if (row >= 0 && !calcDefs_.isEmpty()) {
        rows_[static_cast<std::size_t>(row)].calcValid = false;
        calculate(row); // each fetch of a record calculates it anew
    }
    // Sent after the calculation, so receivers read finished values; if the handler throws, the
    // position has moved but no signal goes out.
    if (moved && notifying())
        emit currentChanged();
}

// Settles an open edit before the cursor moves: a changed record is posted, an untouched one is
// cancelled. If the post throws, the caller's move does not take place.
void Dataset::checkBrowseMode() {
    checkOpen();
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) {
        // Must come before modified_ is read: a control that writes its own edit now sets it, and
        // the record is posted instead of cancelled.
        if (notifying())
            emit updatingRecord();
        if (modified_)
            post();
        else
            cancel();
    }
}

void Dataset::first() {
    checkBrowseMode();
    setCurrent(rows_.empty() ? -1 : 0, true, rows_.empty());
}

void Dataset::last() {
    checkBrowseMode();
    // Without rows the index becomes -1, the mark for no current record.
    setCurrent(recordCount() - 1, rows_.empty(), true);
}

void Dataset::next() {
    checkBrowseMode();
    // On the last row the position stays and only eof is set, so a loop until eof handles that row
    // before it ends.
    if (current_ + 1 < recordCount())
        setCurrent(current_ + 1, false, false);
    else
        setCurrent(current_, false, true);
}

void Dataset::prior() {
    checkBrowseMode();
    if (current_ > 0)
        setCurrent(current_ - 1, false, false);
    else
        setCurrent(current_, true, false);
}

int Dataset::moveBy(int distance) {
    checkBrowseMode();
    if (rows_.empty() || distance == 0)
        return 0;
    // Added in 64 bits, as a large distance could overflow an int. With 10 rows, index 7 and
    // distance 5, the target 12 is cut to 9.
    const long long target =
        std::clamp<long long>(static_cast<long long>(current_) + distance, 0, recordCount() - 1);
    const int moved = static_cast<int>(target - current_);
    // A flag is set only when the move was cut short: landing exactly on the last row leaves eof
    // false, while the cut move by 5 sets eof and returns 2.
    if (moved == distance)
        setCurrent(static_cast<int>(target), false, false);
    else
        setCurrent(static_cast<int>(target), distance<0, distance> 0);
    return moved;
}

void Dataset::setRecNo(int recNo) {
    checkBrowseMode();
    // Checked after the open edit is settled, as cancelling an untouched new row lowers the count.
    if (recNo < 1 || recNo > recordCount())
        fail(QStringLiteral("Dataset \u201C%1\u201D has no record %2 (it holds %3)")
                 .arg(name_, QString::number(recNo), QString::number(recordCount())));
    setCurrent(recNo - 1, false, false);
}

// ---- editing ----

void Dataset::edit() {
    checkOpen();
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert)
        return;
    checkCanModify();
    // With no row to edit, editing starts a new one.
    if (rows_.empty()) {
        insert();
        return;
    }
    // The row keeps its old values until the post, so cancel only has to drop the buffer.
    buffer_ = rows_[static_cast<std::size_t>(current_)].values;
    modified_ = false;
    setState(DatasetState::Edit);
}

void Dataset::insert() {
    checkBrowseMode();
    checkCanModify();
    // Without rows current_ is -1, and the new row goes to index 0.
    insertRowAt(std::max(current_, 0), false);
}

void Dataset::append() {
    checkBrowseMode();
    checkCanModify();
    // Stands on the last row first; the new row then follows it at index recordCount().
    last();
    insertRowAt(recordCount(), true);
}

// A new row of nulls at position, current and in insert mode; eof as append leaves it.
void Dataset::insertRowAt(int position, bool eof) {
    if (notifying())
        emit rowAboutToBeInserted(position);
    Row row; // its values come from the edit buffer when it is posted; until then the buffer is read
    row.status = RowStatus::Inserted;
    rows_.insert(rows_.begin() + position, std::move(row));
    // Filled before setCurrent, because the calculation of the new row reads the buffer.
    buffer_ = nullValues();
    modified_ = false;
    if (notifying())
        emit rowInserted(position);
    current_ = -1; // make setCurrent report the move even when the index is unchanged
    // Assigned without a signal; stateChanged follows once the new row is current.
    state_ = DatasetState::Insert;
    setCurrent(position, false, eof);
    if (notifying())
        emit stateChanged();
}

void Dataset::post() {
    checkOpen();
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert)
        return;
    if (notifying())
        emit updatingRecord();
    Row& row = rows_[static_cast<std::size_t>(current_)];
    const bool inserting = state_ == DatasetState::Insert;
    if (batchUpdates_) {
        // The values as read are saved at the first change only: 5 edited to 6 and then to 7 keeps
        // 5. An inserted row stays Inserted however often it is edited, so it is sent as one
        // insert.
        if (!inserting && row.status == RowStatus::Unchanged) {
            row.extras().original = row.values;
            row.status = RowStatus::Modified;
        }
    } else {
        // Refers to buffer_ and the row's old values, so neither may be moved or changed until
        // applyChange has returned.
        RowChange change{inserting ? ChangeKind::Insert : ChangeKind::Update, buffer_, row.values, row.key};
        const QVariant key = applyChange(change); // a throw leaves Edit/Insert as it is
        // Only an insert takes the returned key; an updated row keeps the one it has.
        if (inserting)
            row.key = key;
        row.status = RowStatus::Unchanged;
    }
    row.values = std::move(buffer_);
    // A moved-from list has no promised content, and fieldValue takes a filled buffer for an open
    // edit.
    buffer_.clear();
    modified_ = false;
    row.calcValid = false;
    // Back to Browse before calculating, as calculate restores the state it finds.
    setState(DatasetState::Browse);
    calculate(current_);
    if (notifying())
        emit dataChanged(current_);
}

// Takes the row out between its two signals. It leaves current_ alone, so the caller must set a
// position afterwards.
void Dataset::removeRow(int position) {
    if (notifying())
        emit rowAboutToBeRemoved(position);
    rows_.erase(rows_.begin() + position);
    if (notifying())
        emit rowRemoved(position);
}

// Drops the buffer; in Insert the new row goes too, and in Browse nothing happens.
void Dataset::cancel() {
    checkOpen();
    if (state_ == DatasetState::Insert) {
        const int position = current_;
        buffer_.clear();
        modified_ = false;
        state_ = DatasetState::Browse;
        removeRow(position);
        current_ = -1;
        const int count = recordCount();
        // The row that followed the new one becomes current. After an append to 3 rows, position 3
        // is cut to index 2; without rows the result is -1.
        setCurrent(std::min(position, count - 1), count == 0, count == 0);
        if (notifying())
            emit stateChanged();
    } else if (state_ == DatasetState::Edit) {
        buffer_.clear();
        modified_ = false;
        // The calculated values came from the dropped buffer; the next read makes them again from
        // the row.
        rows_[static_cast<std::size_t>(current_)].calcValid = false;
        setState(DatasetState::Browse);
        if (notifying())
            emit dataChanged(current_);
    }
}

void Dataset::deleteRecord() {
    checkOpen();
    // A new row that was not posted is unknown to the source, so cancelling it is enough.
    if (state_ == DatasetState::Insert) {
        cancel();
        return;
    }
    if (rows_.empty())
        fail(QStringLiteral("Cannot delete from dataset \u201C%1\u201D: it holds no records").arg(name_));
    checkCanModify();
    if (state_ == DatasetState::Edit)
        cancel();
    const int position = current_;
    Row& row = rows_[static_cast<std::size_t>(position)];
    if (batchUpdates_) {
        // A row inserted in this batch was not sent, so removing it leaves nothing to delete at
        // the source.
        if (row.status != RowStatus::Inserted) {
            Row kept; // as read: a cancelled batch puts it back so
            // A row edited earlier in the batch is kept with its values as read, so its edit and
            // its delete become a single delete.
            kept.values = row.status == RowStatus::Modified ? row.original() : row.values;
            kept.key = row.key;
            pendingDeletes_.push_back({position, std::move(kept)});
        }
    } else {
        const QVector<QVariant>& original = row.values;
        // Applied before the row is removed: if it throws, the row stays in the cursor.
        applyChange(RowChange{ChangeKind::Delete, noValues(), original, row.key});
    }
    removeRow(position);
    const int count = recordCount();
    current_ = -1;
    // The next row takes the place of the deleted one. Deleting index 2 of 3 rows makes index 1
    // current and sets eof, so a loop that deletes until eof ends.
    setCurrent(std::min(position, count - 1), count == 0, count == 0 || position >= count);
}

// Replaces all rows and keeps the position by index, not by key: with index 7 and only 5 new rows,
// index 4 becomes current.
void Dataset::resetRows(std::vector<Row> rows) {
    if (notifying())
        emit rowsAboutToBeReset();
    const int previous = current_;
    rows_ = std::move(rows);
    const int count = recordCount();
    // Makes setCurrent report a change even at the same index, since another row may be there now.
    current_ = -1;
    try {
        setCurrent(count == 0 ? -1 : std::clamp(previous, 0, count - 1), count == 0, count == 0);
    } catch (...) {
        if (notifying())
            emit rowsReset(); // the rows are in; only the current record's calculation failed
        throw;
    }
    if (notifying())
        emit rowsReset();
}

void Dataset::refresh() {
    checkBrowseMode();
    // The new rows would replace the marked ones, and their changes would be lost.
    if (pendingChangeCount() > 0)
        fail(QStringLiteral(
                 "Dataset \u201C%1\u201D has %2 changes not yet sent; update or cancel the batch before refreshing")
                 .arg(name_, QString::number(pendingChangeCount())));
    QList<FieldDef> defs;
    std::vector<DataRow> data;
    // Reads into local lists, so a failed read leaves the current rows in place.
    readData(defs, data);
    // Only the number of fields is compared. A different number would shift the calculated fields,
    // which are found by their distance from the data fields.
    if (defs.size() != dataFieldCount())
        fail(QStringLiteral("The fields of dataset \u201C%1\u201D changed at the source; close and open it again")
                 .arg(name_));
    std::vector<Row> rows;
    rows.reserve(data.size());
    for (auto& d : data) {
        Row row;
        row.values = std::move(d.values);
        if (row.values.size() != defs.size()) // resizing copies a row shared by rows of NULLs
            row.values.resize(defs.size());
        row.key = std::move(d.key);
        rows.push_back(std::move(row));
    }
    resetRows(std::move(rows));
}

// ---- controls ----

void Dataset::disableControls() {
    // Calls nest: signals start again only after as many enableControls calls.
    ++disableCount_;
}

void Dataset::enableControls() {
    if (disableCount_ == 0)
        return;
    if (--disableCount_ == 0) {
        // Views missed the signals in between, so a full reset makes them read everything again.
        emit rowsAboutToBeReset();
        emit rowsReset();
    }
}

// ---- batch ----

void Dataset::setBatchUpdates(bool enabled) {
    // Marked rows, saved values and pending deletes have a meaning only in batch mode, so the mode
    // stays fixed while rows are loaded.
    if (isOpen())
        fail(QStringLiteral("Close dataset \u201C%1\u201D before changing its lock mode").arg(name_));
    batchUpdates_ = enabled;
}

int Dataset::pendingChangeCount() const {
    // Each deleted row counts once, and so does each marked row however often it was edited. A new
    // row still in Insert is left out until it is posted.
    int count = static_cast<int>(pendingDeletes_.size());
    for (const Row& row : rows_)
        if (row.status != RowStatus::Unchanged &&
            !(state_ == DatasetState::Insert && &row == &rows_[static_cast<std::size_t>(current_)]))
            ++count;
    return count;
}

// Default for subclasses without batch support; one that turns batch mode on has to override it.
std::vector<QVariant> Dataset::applyBatch(const std::vector<RowChange>&) {
    fail(QStringLiteral("Dataset \u201C%1\u201D does not support batch updates").arg(name_));
}

void Dataset::updateBatch() {
    // Posts an open edit first, so that it is part of this batch.
    checkBrowseMode();
    std::vector<QVariant> keys;
    {
        // The changes refer to the rows' values rather than copy them.
        std::vector<RowChange> changes;
        const std::size_t changedCount = static_cast<std::size_t>(std::count_if(
            rows_.begin(), rows_.end(), [](const Row& row) { return row.status != RowStatus::Unchanged; }));
        // Room for all changes at once avoids moving the list while it grows.
        changes.reserve(pendingDeletes_.size() + changedCount);
        for (const auto& deleted : pendingDeletes_)
            changes.push_back({ChangeKind::Delete, noValues(), deleted.row.values, deleted.row.key});
        for (const Row& row : rows_) {
            if (row.status == RowStatus::Modified)
                changes.push_back({ChangeKind::Update, row.values, row.original(), row.key});
            else if (row.status == RowStatus::Inserted)
                changes.push_back({ChangeKind::Insert, row.values, noValues(), noKey()});
        }
        if (changes.empty())
            return;
        keys = applyBatch(changes); // a throw leaves everything pending
    }
    // The keys follow the changes: the pending deletes first, then the changed rows in order.
    std::size_t n = pendingDeletes_.size();
    // Walks the rows in the same order as the changes were listed. With 2 deletes, a modified row
    // and a new row, n starts at 2, the modified row passes over slot 2 and the new row takes
    // keys[3].
    for (Row& row : rows_) {
        if (row.status == RowStatus::Unchanged)
            continue;
        // If fewer keys come back than there were changes, the remaining new rows keep the keys
        // they have.
        if (row.status == RowStatus::Inserted && n < keys.size())
            row.key = std::move(keys[n]);
        ++n;
        row.status = RowStatus::Unchanged;
        row.dropOriginal();
    }
    pendingDeletes_.clear();
}

// Keeps only the marked rows, in their order; right after a successful updateBatch that leaves the
// cursor empty. Pending deletes are not touched.
void Dataset::dropSentRows() {
    checkBrowseMode();
    std::vector<Row> pending;
    for (Row& row : rows_)
        if (row.status != RowStatus::Unchanged)
            pending.push_back(std::move(row));
    resetRows(std::move(pending));
}

void Dataset::cancelBatch() {
    checkOpen();
    // The open edit is cancelled, not posted, as a post would only add another change to take
    // back.
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert)
        cancel();
    std::vector<Row> rows;
    rows.reserve(rows_.size() + pendingDeletes_.size());
    for (Row& row : rows_) {
        if (row.status == RowStatus::Inserted)
            continue;
        if (row.status == RowStatus::Modified) {
            // Copied before dropOriginal, which frees the saved values.
            row.values = row.original();
            row.dropOriginal();
            row.status = RowStatus::Unchanged;
            row.calcValid = false;
        }
        rows.push_back(std::move(row));
    }
    // Deleted rows go back where they were, the last deleted first.
    for (auto it = pendingDeletes_.rbegin(); it != pendingDeletes_.rend(); ++it) {
        // Each position is the index at the time of its delete. From A B C, deleting index 0 twice
        // stores A and B, both with 0; putting back B and then A restores A B C. The limit matters
        // when dropped new rows have made the list shorter than the position.
        const auto position = std::min<std::size_t>(static_cast<std::size_t>(it->position), rows.size());
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(position), std::move(it->row));
    }
    pendingDeletes_.clear();
    resetRows(std::move(rows));
}

} // namespace dataset
