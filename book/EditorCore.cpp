/*
 * Turns the failures of an edit or a save into exceptions whose messages name the workbook. Each
 * function throws and never returns, so code after a call to one is not reached.
 */
#include "book/EditorCore.h"

namespace book {

void throwReplaced(const QString& path) {
    throw WorkbookReplaced(path, QStringLiteral("The workbook \u201C%1\u201D was changed or replaced by another "
                                                "program since it was opened; nothing was saved. Open it again "
                                                "and redo the changes.")
                                     .arg(path));
}

void throwRefused(const QString& path, const UnsafeEdit& why) {
    // The two-argument arg() fills both places in one pass, so a path that itself contains "%2" is
    // not substituted again.
    throw EditRefused(path, QStringLiteral("The workbook \u201C%1\u201D was not changed: %2.").arg(path, why.why()));
}

void throwNoSuchSheet(const QString& path, int sheet, int sheetCount) {
    // Indexes are 0-based but the message counts from 1: index 3 in a workbook of three sheets
    // reads "no sheet number 4 (it has 3)".
    throw Error(path, QStringLiteral("The workbook \u201C%1\u201D has no sheet number %2 (it has %3).")
                          .arg(path, QString::number(sheet + 1), QString::number(sheetCount)));
}

void throwNotAWorksheet(const QString& path, const QString& sheetName) {
    throw Error(path, QStringLiteral("The sheet \u201C%1\u201D of \u201C%2\u201D is not a worksheet; its cells "
                                     "cannot be written.")
                          .arg(sheetName, path));
}

} // namespace book
