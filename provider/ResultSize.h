#pragma once
// The memory a result held whole may take. Rows without a value share one row of NULLs (implicitly shared,
// so readers that only look at them never copy it): a sparse sheet costs what its values cost. A result
// that would take more than the bound is refused before it is built, with an error the user can act on.

#include <QString>
#include <QVariant>
#include <QVector>

namespace provider {

class ResultSize {
public:
    // Bytes a result may hold in its rows at most, whatever it is.
    static constexpr qint64 kMaxBytes = qint64(1) << 30;
    // Past this many bytes, a result's rows may hold at most kSlotsPerValue values (NULL or not) for each
    // value there is: a few values spread one to a row across a wide table are refused, a filled table is
    // not.
    static constexpr qint64 kSparseBytes = qint64(128) << 20;
    static constexpr qint64 kSlotsPerValue = 16;

    // `what` starts the error message: "The table “Sheet1$” of “/data/book.xls”".
    ResultSize(QString what, int columns);

    // Counts a row holding `values` non-NULL values (0: it takes the shared empty row), whose texts and
    // binary values take `heldBytes` beyond what the result holds already (a text shared with the sheet or
    // with an earlier row takes none).
    void addRow(qint64 values, qint64 heldBytes = 0) {
        ++rows_;
        filledRows_ += values > 0 ? 1 : 0;
        values_ += values;
        heldBytes_ += heldBytes;
    }
    // Throws ProviderError when the rows counted so far pass the bound.
    void check() const;
    // The row every row without a value is: `columns` NULLs.
    const QVector<QVariant>& emptyRow() const { return emptyRow_; }

private:
    QString what_;
    qint64 columns_;
    qint64 rows_ = 0;
    qint64 filledRows_ = 0;
    qint64 values_ = 0;
    qint64 heldBytes_ = 0;
    QVector<QVariant> emptyRow_;
};

} // namespace provider
