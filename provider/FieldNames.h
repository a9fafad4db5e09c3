#pragma once
// Field names that SQL can tell apart: SQLite compares column names without regard to case.

#include <QStringList>

namespace provider {

// The first of equal names (compared without regard to case) keeps its name; each later one gets "_1",
// "_2"... appended, the smallest suffix that no other name in the list already has. Names are otherwise
// kept exactly (spaces, dots, case).
QStringList uniqueFieldNames(const QStringList& wanted);

// The name of the field at a 0-based position when it has none: "F1", "F2"...
QString positionalFieldName(int index);

} // namespace provider
