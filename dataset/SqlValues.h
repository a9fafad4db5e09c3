#pragma once
// How field values travel to and from the catalog's columns; both back ends take the same forms
// (fixed-point and date-time values as text).

#include "dataset/FieldType.h"

#include <QDateTime>
#include <QMetaType>
#include <QVariant>

namespace dataset {

// A value read from a column, converted to what a field of the given type holds. Throws DatasetError
// when the column holds something the type cannot take.
QVariant fromSqlValue(FieldType type, const QVariant& raw);

// "yyyy-MM-ddTHH:mm:ss.zzz", the text a date-time is bound as, into out; returns its length (23).
int formatDateTime(const QDateTime& value, char (&out)[24]);

// A field's value as it is bound to a statement of the back end.
QVariant toSqlValue(FieldType type, const QVariant& value);

// The field type for a column of a result that has no declared fields.
FieldType fieldTypeOfColumn(QMetaType columnType);

} // namespace dataset
