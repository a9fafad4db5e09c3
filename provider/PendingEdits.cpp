#include "provider/PendingEdits.h"

#include "book/DateTime.h"
#include "book/Editor.h"
#include "book/SaveGuard.h"
#include "book/Workbook.h"
#include "formats/OpenEditor.h"
#include "provider/ProviderError.h"
#include "provider/WorkbookChanged.h"

#include <QFileInfo>

namespace provider {

void PendingEdits::commit(const QString& path, const book::Workbook& readFrom) const {
    if (empty())
        return;
    // Held from the editor's read, which the stamp check compares, to the rename: another writer of ours
    // waits (the save takes the same lock again, at no cost), so what it writes next is based on ours.
    const book::SaveGuard guard(path);
    const std::unique_ptr<book::Editor> opened = formats::openEditor(path);
    book::Editor& editor = *opened;
    // The rows named here are rows of the workbook as it was read. A row inserted above them since would
    // send every edit one row off; the editor's own check only covers the time since it read the file.
    const QByteArray read = readFrom.contentStamp();
    if (read.isEmpty() || editor.contentStamp() != read)
        throw WorkbookChanged(path);
    const bool is1904 = editor.dateSystem1904();
    for (const CellEdit& edit : cells_) {
        std::visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::monostate>)
                    editor.clearCell(edit.sheet, edit.row, edit.col);
                else if constexpr (std::is_same_v<T, double>)
                    editor.setNumber(edit.sheet, edit.row, edit.col, value);
                else if constexpr (std::is_same_v<T, QDateTime>)
                    editor.setDate(
                        edit.sheet, edit.row, edit.col,
                        book::dateTimeToSerial(QDateTime(value.date(), value.time(), Qt::UTC), is1904));
                else if constexpr (std::is_same_v<T, bool>)
                    editor.setBoolean(edit.sheet, edit.row, edit.col, value);
                else
                    editor.setText(edit.sheet, edit.row, edit.col, value);
            },
            edit.value);
    }
    for (const RowDeletion& deletion : deletions_) {
        if (deletion.range)
            editor.deleteRow(deletion.sheet, deletion.row, *deletion.range);
        else
            editor.deleteRow(deletion.sheet, deletion.row);
    }
    editor.save();
}

} // namespace provider
