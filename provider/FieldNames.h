#pragma once
// Field names that SQL can tell apart: SQLite compares column names without regard to case.

#include <QStringList>

namespace provider {

// The longest field name, in UTF-16 units: a field name is a short text (AdoType.h), and no name the
// workbook format stores (a defined name, whose length is one byte) is longer. A longer heading is cut.
inline constexpr int kMaxFieldNameLength = 255;

// Each name cut to kMaxFieldNameLength. The first of equal names (compared without regard to case) keeps
// its name; each later one gets "_1", "_2"... appended (cut shorter to make room), the smallest suffix
// that no other name in the list already has. Names are otherwise kept exactly (spaces, dots, case).
// Each name is case-folded once, and n equal names cost n tries, not n*n/2.
QStringList uniqueFieldNames(const QStringList& wanted);

// The name of the field at a 0-based position when it has none: "F1", "F2"...
QString positionalFieldName(int index);

} // namespace provider
