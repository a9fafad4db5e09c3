#include "provider/PendingEdits.h"

#include "provider/ProviderError.h"

#include <QFileInfo>

namespace provider {

void PendingEdits::commit(const QString& path, const QString& password) const {
    Q_UNUSED(password);
    if (empty())
        return;
    throw ProviderError(QStringLiteral("Cannot change the workbook \"%1\": writing is not available in this build.")
                            .arg(QFileInfo(path).fileName()));
}

} // namespace provider
