#include "provider/FieldNames.h"

#include <QSet>

namespace provider {

QString positionalFieldName(int index) {
    return QStringLiteral("F%1").arg(index + 1);
}

QStringList uniqueFieldNames(const QStringList& wanted) {
    QSet<QString> taken;
    for (const QString& name : wanted)
        taken.insert(name.toCaseFolded());
    QSet<QString> used;
    QStringList names;
    names.reserve(wanted.size());
    for (const QString& name : wanted) {
        QString chosen = name;
        if (used.contains(name.toCaseFolded())) {
            for (int suffix = 1;; ++suffix) {
                chosen = QStringLiteral("%1_%2").arg(name).arg(suffix);
                const QString folded = chosen.toCaseFolded();
                if (!taken.contains(folded) && !used.contains(folded))
                    break;
            }
        }
        used.insert(chosen.toCaseFolded());
        names << chosen;
    }
    return names;
}

} // namespace provider
