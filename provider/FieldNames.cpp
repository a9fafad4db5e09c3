#include "provider/FieldNames.h"

#include <QHash>
#include <QSet>

namespace provider {

QString positionalFieldName(int index) {
    return QStringLiteral("F%1").arg(index + 1);
}

QStringList uniqueFieldNames(const QStringList& wanted) {
    QStringList folded;
    folded.reserve(wanted.size());
    for (const QString& name : wanted)
        folded << name.toCaseFolded();
    const QSet<QString> taken(folded.cbegin(), folded.cend());
    if (taken.size() == wanted.size())
        return wanted; // the common case: no two names alike
    QSet<QString> used;
    // The next suffix to try for each name: the ones below it are taken for good (both sets only grow),
    // so n equal names cost n tries, not n*n/2.
    QHash<QString, int> nextSuffix;
    QStringList names;
    names.reserve(wanted.size());
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        QString chosen = wanted[i];
        QString chosenFolded = folded[i];
        if (used.contains(chosenFolded)) {
            int& suffix = nextSuffix[folded[i]];
            for (;;) {
                ++suffix;
                chosen = QStringLiteral("%1_%2").arg(wanted[i], QString::number(suffix));
                chosenFolded = chosen.toCaseFolded();
                if (!taken.contains(chosenFolded) && !used.contains(chosenFolded))
                    break;
            }
        }
        used.insert(chosenFolded);
        names << chosen;
    }
    return names;
}

} // namespace provider
