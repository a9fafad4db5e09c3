#pragma once
// What the editors of both formats share, so that each holds only what is its own (records or parts, its
// date formats, its shared strings): the edits of book/Editor.h held until the save in rows as read, the rows
// deleted with the ranges they were deleted through, and the frame of every save (the file read again after
// one, the guard, the check that the file still holds what was read, the refusal of what cannot be renumbered).
//
// A format's editor derives from EditorCore<its reader, its pending edits of one sheet> and gives it a Format:
// the workbook as read, read again after a save; whether a cell lies in the format's grid; a value put into a
// sheet's pending edits in the format's own form; whether the file is still what was read; and the file
// written with every edit.

#include "book/DefinedName.h"
#include "book/SaveGuard.h"
#include "book/WorkbookContents.h"
#include "book/WriteErrors.h"
#include "files/FileReplacement.h"

#include <QString>
#include <algorithm>
#include <concepts>
#include <cstdint>
#include <memory>
#include <vector>

namespace book {

// A value an edit writes into a cell, before the format gives it its own form.
struct CellValue {
    enum class Kind : uint8_t { Number, Date, Text, Boolean, Clear };
    Kind kind = Kind::Clear;
    double number = 0; // Number, Date (a serial), Boolean (0 or 1)
    QString text;      // Text
};

// The pending edits of one sheet: cells written (in the format's own form, put there by the format) and rows
// deleted, both in rows as read; a row named twice goes once.
template <class Sheet>
concept PendingSheet = std::default_initializable<Sheet> && std::movable<Sheet> &&
    requires(Sheet& sheet, const Sheet& held, int row, const Area& range) {
    { held.empty() } -> std::same_as<bool>; // no cell written, no row deleted
    sheet.deletedRows.push_back(row);
    sheet.deletionRanges.push_back(range); // tables whose rows were deleted: nothing outside may move
};

// The pending edits of one sheet for a format whose cell writes are `Cells` (keyed by row and column).
template <class Cells>
struct SheetEdits {
    Cells cells;
    std::vector<int> deletedRows;
    std::vector<Area> deletionRanges;

    bool empty() const { return cells.empty() && deletedRows.empty(); }
};

// The refusals both editors word alike, naming `path`.
[[noreturn]] inline void throwReplaced(const QString& path) {
    throw WorkbookReplaced(path, QStringLiteral("The workbook \u201C%1\u201D was changed or replaced by another "
                                                "program since it was opened; nothing was saved. Open it again "
                                                "and redo the changes.")
                                     .arg(path));
}
[[noreturn]] inline void throwRefused(const QString& path, const UnsafeEdit& why) {
    throw EditRefused(path, QStringLiteral("The workbook \u201C%1\u201D was not changed: %2.").arg(path, why.why()));
}
[[noreturn]] inline void throwNoSuchSheet(const QString& path, int sheet, int sheetCount) {
    throw Error(path, QStringLiteral("The workbook \u201C%1\u201D has no sheet number %2 (it has %3).")
                          .arg(path, QString::number(sheet + 1), QString::number(sheetCount)));
}
[[noreturn]] inline void throwNotAWorksheet(const QString& path, const QString& sheetName) {
    throw Error(path, QStringLiteral("The sheet \u201C%1\u201D of \u201C%2\u201D is not a worksheet; its cells "
                                     "cannot be written.")
                          .arg(sheetName, path));
}

template <std::derived_from<WorkbookContents> Workbook, PendingSheet Sheet>
class EditorCore {
public:
    using Book = Workbook;
    using Pending = Sheet;

    // What a format gives the core: its reader of the file, and what only it knows of cells and files.
    class Format {
    public:
        virtual ~Format() = default;
        // The workbook as last read.
        virtual const Workbook& asRead() const = 0;
        // Reads the file again after a save; throws what reading throws.
        virtual void reread() = 0;
        // Whether the cells of a worksheet can be written (it has a part of its own, say).
        virtual bool holdsCells(int /*sheet*/) const { return true; }
        // Throws book::Error naming the file and the sheet when the cell lies outside the format's grid.
        virtual void checkPlace(const SheetInfo& sheet, int row, int col) const = 0;
        // `value` in the format's own form, put into the pending edits of a sheet of the workbook as read.
        virtual void putCell(Sheet& edits, int row, int col, const CellValue& value) = 0;
        // Whether the file still holds what was read; asked under the save's guard.
        virtual bool unchangedOnDisk() const = 0;
        // Writes the file anew with every sheet's edits (`sheets[i]` is sheet i's), whole or not at all
        // through `hooks`, and stands on the new file. Throws UnsafeEdit for what cannot be renumbered safely.
        virtual void write(const std::vector<Sheet>& sheets, const files::SaveHooks& hooks) = 0;
    };

    QString path() const { return path_; }
    // The workbook as it was last read or saved, without the pending edits.
    const Workbook& workbook() const {
        fresh();
        return format_->asRead();
    }

    void setNumber(int sheet, int row, int col, double value) {
        put(sheet, row, col, {CellValue::Kind::Number, value, {}});
    }
    void setDate(int sheet, int row, int col, double serial) {
        put(sheet, row, col, {CellValue::Kind::Date, serial, {}});
    }
    void setText(int sheet, int row, int col, const QString& text) {
        put(sheet, row, col, {CellValue::Kind::Text, 0, text});
    }
    void setBoolean(int sheet, int row, int col, bool value) {
        put(sheet, row, col, {CellValue::Kind::Boolean, value ? 1.0 : 0.0, {}});
    }
    void clearCell(int sheet, int row, int col) { put(sheet, row, col, {CellValue::Kind::Clear, 0, {}}); }
    // Removes the row (at the save); every row below moves up by one. Edits of its cells go with it.
    void deleteRow(int sheet, int row) { checked(sheet, row, 0).deletedRows.push_back(row); }
    // Removes a row of a table that is a range of the sheet (`range`, in rows as read): the save is refused
    // with EditRefused when anything outside the range would move or go with it.
    void deleteRow(int sheet, int row, const Area& range) {
        deleteRow(sheet, row);
        auto& ranges = sheets_[size_t(sheet)].deletionRanges;
        if (std::find(ranges.begin(), ranges.end(), range) == ranges.end())
            ranges.push_back(range);
    }

    bool hasChanges() const {
        return !stale_ && std::any_of(sheets_.begin(), sheets_.end(), [](const Sheet& s) { return !s.empty(); });
    }

    // Writes every edit; afterwards the editor works on the saved file. Throws WorkbookReplaced when the file
    // is no longer what was read, EditRefused for what cannot be renumbered safely, and what the guard and the
    // write throw; the file is then as it was and the edits still wait.
    void save() {
        fresh();
        if (unchanged_ == Unchanged::Kept && !hasChanges())
            return;
        // From the last look at the file to the rename, no other writer of ours comes between.
        const SaveGuard guard(path_);
        if (!format_->unchangedOnDisk())
            throwReplaced(path_);
        try {
            format_->write(sheets_, hooks_);
        } catch (const UnsafeEdit& e) {
            throwRefused(path_, e);
        }
        // From now on the editor stands on the saved file, read again when it is next needed.
        stale_ = true;
        for (Sheet& s : sheets_)
            s = {};
    }

    // For tests: what happens around the rename of the new file.
    void setSaveHooks(files::SaveHooks hooks) { hooks_ = std::move(hooks); }

protected:
    // What a save without edits does to the file.
    enum class Unchanged { Kept, Rewritten };

    // `format` has read the file at `path`.
    EditorCore(QString path, Unchanged unchanged, std::unique_ptr<Format> format)
        : path_(std::move(path))
        , unchanged_(unchanged)
        , format_(std::move(format)) {
        begin();
    }
    EditorCore(EditorCore&&) noexcept = default;
    EditorCore& operator=(EditorCore&&) noexcept = default;
    ~EditorCore() = default;

    // Before every use after a save: the saved file read again.
    void fresh() const {
        if (stale_) {
            format_->reread();
            begin();
        }
    }
    Format& format() const { return *format_; }

private:
    // Once the format has read the file: no edits yet.
    void begin() const {
        sheets_.assign(size_t(format_->asRead().sheetCount()), Sheet{});
        stale_ = false;
    }
    Sheet& checked(int sheet, int row, int col) {
        fresh();
        const Workbook& read = format_->asRead();
        if (sheet < 0 || sheet >= read.sheetCount())
            throwNoSuchSheet(path_, sheet, read.sheetCount());
        const SheetInfo& info = read.sheetInfo(sheet);
        if (info.type != SheetType::Worksheet || !format_->holdsCells(sheet))
            throwNotAWorksheet(path_, info.name);
        format_->checkPlace(info, row, col);
        return sheets_[size_t(sheet)];
    }
    void put(int sheet, int row, int col, const CellValue& value) {
        format_->putCell(checked(sheet, row, col), row, col, value);
    }

    QString path_;
    Unchanged unchanged_;
    std::unique_ptr<Format> format_;
    files::SaveHooks hooks_;
    // Both read again, with the file, on the first use after a save.
    mutable std::vector<Sheet> sheets_;
    mutable bool stale_ = false;
};

} // namespace book
