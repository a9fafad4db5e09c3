/*
 * Builds SQL text from a field list, with one question mark per field and row, so that values are
 * bound row after row in field order. The dialects differ in how the new key is asked for.
 */
#include "dataset/SqlStatements.h"

#include <QStringList>

namespace dataset {

QString columnList(const QList<FieldDef>& fields) {
    QStringList names;
    for (const auto& f : fields)
        names << f.name;
    return names.join(QStringLiteral(", "));
}

QString insertStatement(const QString& table, const QList<FieldDef>& fields, std::size_t rows,
                        const QString& returning, database::Dialect dialect) {
    QStringList marks;
    for (qsizetype i = 0; i < fields.size(); ++i)
        marks << QStringLiteral("?");
    const QString row = u'(' + marks.join(QStringLiteral(", ")) + u')';
    QStringList values;
    for (std::size_t r = 0; r < rows; ++r)
        values << row;
    if (dialect == database::Dialect::MariaDb)
        // Keys come from LAST_INSERT_ID() instead: Qt's MySQL driver does not run a prepared INSERT … RETURNING.
        return QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(table, columnList(fields), values.join(QStringLiteral(", ")));
    // OUTPUT has to stand between the column list and VALUES. Fields A and B, two rows and the key
    // ID on table T give INSERT INTO T (A, B) OUTPUT inserted.ID VALUES (?, ?), (?, ?).
    if (dialect == database::Dialect::SqlServer)
        return QStringLiteral("INSERT INTO %1 (%2)%3 VALUES %4")
            .arg(table, columnList(fields),
                 returning.isEmpty() ? QString() : QStringLiteral(" OUTPUT inserted.") + returning,
                 values.join(QStringLiteral(", ")));
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3%4")
        .arg(table, columnList(fields), values.join(QStringLiteral(", ")),
             returning.isEmpty() ? QString() : QStringLiteral(" RETURNING ") + returning);
}

} // namespace dataset
