/*
 * Refuses a result from its running counts, before its rows are built.
 */
#include "provider/ResultSize.h"

#include "provider/ProviderError.h"

namespace provider {

ResultSize::ResultSize(QString what, int columns)
    : what_(std::move(what))
    , columns_(columns)
    , emptyRow_(columns) {}

void ResultSize::check() const {
    // Only rows with values cost slots, since empty rows share one.
    const qint64 held = filledRows_ * columns_;
    const qint64 bytes =
        held * qint64(sizeof(QVariant)) + rows_ * qint64(sizeof(QVector<QVariant>)) + heldBytes_;
    // One value per row across 100 columns fails past 128 MB (100 slots per value, 16 allowed);
    // across 10 columns it may reach 1 GB.
    if (bytes <= kSparseBytes || (bytes <= kMaxBytes && held <= kSlotsPerValue * values_))
        return;
    throw ProviderError(
        QStringLiteral("%1 is too large to hold in memory: %2 rows of %3 columns (%4 rows with values, %5 "
                       "values in all) would take at least %6 MB. Select only the columns you need, or fewer "
                       "rows with WHERE.")
            .arg(what_, QString::number(rows_), QString::number(columns_), QString::number(filledRows_),
                 QString::number(values_), QString::number(bytes >> 20)));
}

} // namespace provider
