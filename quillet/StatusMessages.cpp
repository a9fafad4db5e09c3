/*
 * Turns an exception into status bar text in two independent steps: one words it by its dynamic
 * type, the other shortens the quoted absolute paths in a finished message.
 */
#include "quillet/StatusMessages.h"

#include "provider/WorkbookChanged.h"

#include <QRegularExpression>

namespace quillet {

QString messageOf(const std::exception& error, bool rowBeingEdited) {
    if (const auto* changed = dynamic_cast<const provider::WorkbookChanged*>(&error))
        // Refresh would post the refused row again: the edit is cancelled first.
        return changed->cause() + (rowBeingEdited ? QStringLiteral(" Press Cancel (\u2717), then Refresh (\u21BB) "
                                                                   "to read it again, and redo the change.")
                                                  : QStringLiteral(" Press Refresh (\u21BB) to read it again, "
                                                                   "and redo the change."));
    return QString::fromUtf8(error.what());
}

QString namingFilesByName(const QString& message) {
    // The slash must directly follow the opening quote, so relative names stay as they are. The
    // greedy middle runs to the last slash: "/a/b/people.xls" becomes "people.xls".
    static const QRegularExpression quotedPath(
        QStringLiteral("([\u201C\"])/(?:[^\u201D\"]*/)?([^/\u201D\"]+)([\u201D\"])"));
    QString shown = message;
    shown.replace(quotedPath, QStringLiteral("\\1\\2\\3"));
    return shown;
}

} // namespace quillet
