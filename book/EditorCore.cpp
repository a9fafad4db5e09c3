#include "book/EditorCore.h"

namespace book {

void throwReplaced(const QString& path) {
    throw WorkbookReplaced(path, QStringLiteral("The workbook \u201C%1\u201D was changed or replaced by another "
                                                "program since it was opened; nothing was saved. Open it again "
                                                "and redo the changes.")
                                     .arg(path));
}

void throwRefused(const QString& path, const UnsafeEdit& why) {
    throw EditRefused(path, QStringLiteral("The workbook \u201C%1\u201D was not changed: %2.").arg(path, why.why()));
}

} // namespace book
