#include "xlsx/writer/RowDeletion.h"

#include "xls/writer/WriteErrors.h"
#include "xlsx/Workbook.h"

#include <QFileInfo>

// Placeholder until row deletion lands: every deletion is refused, and the file stays as it was.
namespace xlsx::writer {

void applyRowDeletions(const Workbook& book, const std::vector<SheetDeletion>&, PartChanges&) {
    throw xls::EditRefused(book.path(), QStringLiteral("Rows cannot be deleted from the Open XML workbook "
                                                       "\u201C%1\u201D yet; nothing was written.")
                                            .arg(QFileInfo(book.path()).fileName()));
}

} // namespace xlsx::writer
