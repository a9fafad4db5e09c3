#pragma once
// How field values travel to and from each back end's columns.

#include "database/DatabaseSettings.h"
#include "dataset/FieldType.h"

#include <QMetaType>
#include <QVariant>

namespace dataset {

// A value read from a column, converted to what a field of the given type holds. Throws DatasetError
// when the column holds something the type cannot take.
QVariant fromSqlValue(FieldType type, const QVariant& raw, database::Backend backend);

// A field's value as it is bound to a statement of the back end.
QVariant toSqlValue(FieldType type, const QVariant& value, database::Backend backend);

// The field type for a column of a result that has no declared fields.
FieldType fieldTypeOfColumn(QMetaType columnType);

} // namespace dataset
