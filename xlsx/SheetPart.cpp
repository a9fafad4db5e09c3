/*
 * Turns one worksheet part into a book::Sheet. The part is first offered to readSheetPartInRuns,
 * and if that gives false, it is streamed from its start through one SheetHandler into a new
 * builder. Both ways write cells through the same kind of sink and end in finishSheet. The ISO
 * date conversion here stands apart from that path and keeps no state.
 */
#include "xlsx/SheetPart.h"

#include "book/DateTime.h"
#include "book/Error.h"
#include "book/SheetBuilder.h"
#include "xlsx/CellReference.h"
#include "xlsx/GlobalParts.h"
#include "xlsx/Package.h"
#include "xlsx/SheetHandler.h"
#include "xlsx/SheetRuns.h"
#include "xlsx/XmlParser.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>

namespace xlsx {

namespace {

// Passes each cell straight on, and hands the builder's false for a position outside the grid back
// to the caller. It only refers to the builder, which must outlive it.
class BuilderSink : public CellSink {
public:
    explicit BuilderSink(book::SheetBuilder& builder)
        : builder_(builder) {}
    bool add(int row, int col, book::CellKind kind, double value, uint16_t xf, bool formula) override {
        return builder_.add(row, col, kind, value, xf, formula);
    }
    bool addSharedText(int row, int col, uint32_t index, uint16_t xf, bool formula) override {
        return builder_.addSharedText(row, col, index, xf, formula);
    }
    bool addText(int row, int col, QString text, uint16_t xf, bool formula) override {
        return builder_.addText(row, col, std::move(text), xf, formula);
    }
    bool addBlank(int row, int col, uint16_t xf) override { return builder_.addBlank(row, col, xf); }
    void reserve(size_t cells) override { builder_.reserve(cells); }

private:
    book::SheetBuilder& builder_;
};

// Runs after the parse: the column layout is gathered beside the cells, so it is whole only once
// the part has been read.
book::Sheet finishSheet(book::SheetBuilder& builder, const ColumnLayout& columns) {
    builder.setColumns(columns.runs, columns.baseWidth, columns.standardWidth);
    return builder.finish();
}

} // namespace

// The characters present choose the form: a 'T' means date and time, a '-' a date alone, anything
// else a time alone.
std::optional<double> isoDateToSerial(std::string_view text, bool date1904) {
    const QString s = QString::fromLatin1(text.data(), qsizetype(text.size()));
    QDateTime when;
    if (s.contains(u'T')) {
        when = QDateTime::fromString(s, Qt::ISODateWithMs);
        if (!when.isValid())
            return std::nullopt;
        // Keeps the clock time as written and drops any offset: 12:30+02:00 stays 12:30.
        when = QDateTime(when.date(), when.time(), QTimeZone::utc());
    } else if (s.contains(u'-')) {
        const QDate date = QDate::fromString(s, Qt::ISODate);
        if (!date.isValid())
            return std::nullopt;
        when = QDateTime(date, QTime(0, 0), QTimeZone::utc());
    } else {
        const QTime time = QTime::fromString(s, Qt::ISODateWithMs);
        if (!time.isValid())
            return std::nullopt;
        // A fraction of a day, the same in both date systems: 12:00 is 43200000 / 86400000 = 0.5.
        return time.msecsSinceStartOfDay() / 86400000.0;
    }
    return book::dateTimeToSerial(when, date1904);
}

book::Sheet readSheetPart(const SheetPartContext& given, const std::string& part, const book::SheetInfo& info,
                          const book::ColumnChoice& columns) {
    SheetPartContext context = given;
    context.part = part;
    // This size decides whether runs are tried: with runs of 1 MiB, a part below 4 MiB is read in
    // one pass.
    context.partBytes = std::min(given.package->declaredSize(part), given.partBytes);
    {
        // Lives in a block of its own, so that a half-filled builder is gone before the one pass
        // fills another.
        book::SheetBuilder builder(info, context.sharedStrings, book::kOpenXmlGrid, columns,
                                   context.date1904);
        BuilderSink sink(builder);
        ColumnLayout layout;
        if (readSheetPartInRuns(context, part, info.name, sink, layout))
            return finishSheet(builder, layout);
    }
    book::SheetBuilder builder(info, context.sharedStrings, book::kOpenXmlGrid, columns, context.date1904);
    BuilderSink sink(builder);
    SheetHandler handler(context, info.name, sink, SheetHandler::Mode::Whole);
    XmlParser parser(handler, context.package->path(), part);
    context.package->streamAhead(part, [&](const char* data, size_t size) { parser.feed(data, size); });
    parser.finish();
    return finishSheet(builder, handler.columns());
}

} // namespace xlsx
