#pragma once
// A workbook as the provider, the transfer and the tools see it, whatever its file format.
//
// Contract:
// - formats::open (formats/Open.h) opens one, picking the format from the file's first bytes.
// - Sheets are listed in workbook order; sheet(i) reads a sheet's cells on first use and may throw for that
//   sheet alone. Sheets, cells, defined names and number styles are the shared model types (Sheet, Cell,
//   DefinedName, Area, NumberStyle below): a cell has a kind (empty, number, text, boolean, error), a flag
//   for a formula's cached result, and a cell format whose number format tells dates, times and money apart.
//   Dates are numbers of days in the workbook's date system (1900 or 1904).
// - A workbook is read-only unless readOnlyReason() is empty; writing goes through the format's editor, which
//   checks first that the file still has the content given by contentStamp().
// - Not thread-safe: one Workbook per thread.

#include "book/Cell.h"
#include "book/DateTime.h"
#include "book/DefinedName.h"
#include "book/Error.h"
#include "book/NumberFormat.h"
#include "book/Sheet.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace book {

// The shared model types; they live beside the .xls reader, which produced them first.
using book::Area;
using book::Cell;
using book::CellKind;
using book::DefinedName;
using book::NumberStyle;
using book::Sheet;
using book::SheetInfo;
using book::SheetType;
using book::SheetVisibility;

enum class Format { Xls, Xlsx };

class Workbook {
public:
    virtual ~Workbook() = default;

    virtual Format format() const = 0;
    virtual QString path() const = 0;
    virtual bool dateSystem1904() const = 0;

    virtual int sheetCount() const = 0;
    virtual const SheetInfo& sheetInfo(int index) const = 0;
    // Index of the sheet with this name (exact match), or -1.
    virtual int sheetIndex(const QString& name) const = 0;
    // Every column's values; a sheet read before with some columns only is read again, in the same place.
    virtual const Sheet& sheet(int index) const = 0;
    // The sheet as read before, else read keeping the columns `columns` chooses, where the format gains by
    // it (Open XML); other formats read every column.
    virtual const Sheet& sheetKeeping(int index, const ColumnChoice&) const { return sheet(index); }
    // Makes sure the sheet keeps these columns' values, reading it again in the same place when it does not
    // (a reference to the Sheet stays good, its cells and ranges do not).
    virtual void keepColumns(int index, const std::vector<int>& columns) const = 0;
    // Reads these sheets ahead at once where the format gains by it (each on a thread of its own), for a
    // statement that needs several; errors are left to sheet(). Nothing for formats that read fast alone.
    virtual void readSheets(const std::vector<std::pair<int, ColumnChoice>>&) const {}
    virtual const std::vector<DefinedName>& names() const = 0;

    // Number format of a cell's format index; unknown indexes give General.
    virtual QString formatString(uint16_t xfIndex) const = 0;
    virtual NumberStyle numberStyle(uint16_t xfIndex) const = 0;
    NumberStyle numberStyle(const Cell& cell) const { return numberStyle(cell.xfIndex()); }
    // 400 normal, 700 bold.
    virtual int fontWeight(uint16_t xfIndex) const = 0;
    bool isBold(uint16_t xfIndex) const { return fontWeight(xfIndex) >= 700; }

    // Why the workbook cannot be changed (a sentence naming the file by `fileName`), or empty.
    virtual QString readOnlyReason(const QString& fileName) const = 0;
    // What the file held when it was read, compared before a change is written; empty when unknown.
    virtual QByteArray contentStamp() const = 0;
};

} // namespace book
