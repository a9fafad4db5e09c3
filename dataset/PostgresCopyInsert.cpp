/*
 * Streams a run of rows to PostgreSQL with COPY FROM STDIN on the connection that Qt's driver
 * owns. open succeeds when both the native handle and libpq's functions can be had. insert draws
 * one key per row, starts the COPY, writes each row as a line of text into a buffer that is sent
 * in pieces, then ends the COPY and reads the server's verdict. Keys have to be drawn before the
 * COPY starts, because the connection runs no other query in copy mode. A refusal is traced back
 * to a row through the line number in the error's context.
 */
#include "dataset/PostgresCopyInsert.h"

#include "database/DriverReason.h"
#include "dataset/Bcd.h"
#include "dataset/DatasetError.h"
#include "dataset/LibPq.h"
#include "dataset/SqlValues.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

namespace dataset {
namespace {

// The driver hands its handle over as a QVariant, so the type name is what tells a libpq
// connection from another driver's. No driver, an invalid handle or another type gives null.
PGconn* nativeHandle(const QSqlDatabase& db) {
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Qt names the type after libpq's struct ("pg_conn*"), or after its typedef in some builds.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    // The variant holds the pointer itself, so constData() is the address of a PGconn*. The
    // connection still belongs to Qt's driver and must not be closed here.
    return *static_cast<PGconn* const*>(handle.constData());
}

using Result = std::unique_ptr<PGresult, decltype(LibPq::clear)>;

// libpq keeps the message of the connection's latest operation, so this has to be called before
// the next one.
QString serverMessage(const LibPq& pq, PGconn* connection) {
    return database::readableReason(QString::fromUtf8(pq.errorMessage(connection)));
}

// COPY's text format: backslash, tab, newline and carriage return escaped; \N is NULL.
void appendEscaped(QByteArray& line, const QByteArray& text) {
    // Going byte by byte is correct for UTF-8, where none of these four codes occurs inside a
    // multi-byte character.
    for (const char c : text) {
        switch (c) {
        case '\\':
            line += "\\\\";
            break;
        case '\t':
            line += "\\t";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        default:
            line += c;
        }
    }
}

// The values the other paths bind (toSqlValue), written as COPY reads them.
void appendValue(QByteArray& line, FieldType type, const QVariant& value) {
    // The null marker bypasses appendEscaped. A text that really reads \N leaves there as \\N, so
    // the server can tell the two apart.
    if (value.isNull()) {
        line += "\\N";
        return;
    }
    if (value.typeId() == QMetaType::Double && type == FieldType::ftFloat) {
        const double number = value.toDouble();
        if (std::isnan(number)) {
            line += "NaN";
        } else if (std::isinf(number)) {
            line += number > 0 ? "Infinity" : "-Infinity";
        } else {
            // to_chars writes the shortest digits that read back as the same double, whatever the
            // locale; that takes at most 24 characters.
            char text[32];
            line.append(text, std::to_chars(text, text + sizeof text, number).ptr - text);
        }
        return;
    }
    // Date-times and Bcd values skip appendEscaped, so their formatters must not produce a tab,
    // line break or backslash.
    if (value.typeId() == QMetaType::QDateTime) {
        char text[24];
        line.append(text, formatDateTime(value.toDateTime(), text));
        return;
    }
    if (value.metaType() == QMetaType::fromType<Bcd>()) {
        char text[32];
        line.append(text, value.value<Bcd>().format(text));
        return;
    }
    // The conversion can itself give null, hence the second test. Bytes 01 AB go out as \\x01ab,
    // which COPY unescapes to \x01ab for bytea to read.
    const QVariant bound = toSqlValue(type, value);
    if (bound.isNull())
        line += "\\N";
    else if (bound.typeId() == QMetaType::QByteArray)
        line += "\\\\x" + bound.toByteArray().toHex(); // bytea's hex form, its backslash escaped for COPY
    else if (bound.typeId() == QMetaType::Bool)
        line += bound.toBool() ? "t" : "f";
    else
        appendEscaped(line, bound.toString().toUtf8());
}

// "COPY sales_analysis, line 7, column total_sales: ..." names the row the server refused; 0 when none.
std::size_t refusedLine(const LibPq& pq, const PGresult* result) {
    static const QRegularExpression line(QStringLiteral(R"(\bline (\d+)\b)"));
    // COPY counts lines from 1, which leaves 0 free for "no line named". A result without a
    // context gives an empty text, and that does not match.
    const QRegularExpressionMatch match =
        line.match(QString::fromUtf8(pq.resultErrorField(result, PG_DIAG_CONTEXT)));
    return match.hasMatch() ? match.captured(1).toULongLong() : 0;
}

} // namespace

std::optional<PostgresCopyInsert> PostgresCopyInsert::open(const QSqlDatabase& db, const QString& table,
                                                           const QList<FieldDef>& fields,
                                                           const QString& keyColumn) {
    // Nothing is sent to the server here; the first exchange happens in insert.
    PGconn* connection = nativeHandle(db);
    const LibPq* pq = LibPq::loaded();
    if (!connection || !pq)
        return std::nullopt;
    return PostgresCopyInsert(*pq, connection, table, fields, keyColumn);
}

PostgresCopyInsert::PostgresCopyInsert(const LibPq& pq, void* connection, QString table,
                                       QList<FieldDef> fields, QString keyColumn)
    : pq_(&pq)
    , connection_(connection)
    , table_(std::move(table))
    , fields_(std::move(fields))
    , keyColumn_(std::move(keyColumn)) {}

std::vector<qlonglong> PostgresCopyInsert::drawKeys(std::size_t count) const {
    const LibPq& pq = *pq_;
    auto* connection = static_cast<PGconn*>(connection_);
    // Insists on at least one row, so that row 0 can be read unchecked below. A count of 0 would
    // therefore throw.
    const auto query = [&](const QString& sql) {
        Result result(pq.exec(connection, sql.toUtf8().constData()), pq.clear);
        if (pq.resultStatus(result.get()) != PGRES_TUPLES_OK || pq.ntuples(result.get()) < 1)
            throw DatasetError(QStringLiteral("Cannot draw keys for table \u201C%1\u201D: %2")
                                   .arg(table_, serverMessage(pq, connection)));
        return result;
    };
    // The sequence is looked up once: named in each nextval, the look-up would cost more than the keys.
    // Names were checked as plain identifiers when the table was declared; unquoted, the server folds them.
    const Result sequence =
        query(QStringLiteral("SELECT pg_get_serial_sequence('%1', '%2')").arg(table_, keyColumn_.toLower()));
    // A column without a sequence gives SQL NULL, which getvalue returns as an empty string.
    QString sequenceName = QString::fromUtf8(pq.getvalue(sequence.get(), 0, 0));
    if (sequenceName.isEmpty())
        throw DatasetError(QStringLiteral("Cannot draw keys for table \u201C%1\u201D: its column %2 has no sequence")
                               .arg(table_, keyColumn_));
    sequenceName.replace(u'\'', QStringLiteral("''"));
    // One exchange draws all keys: a count of 3 gives three rows, each with its own nextval.
    // Sequences do not roll back, so a failed insert leaves a gap in the keys.
    const Result drawn = query(QStringLiteral("SELECT nextval('%1'::regclass) FROM generate_series(1, %2)")
                                   .arg(sequenceName, QString::number(count)));
    std::vector<qlonglong> keys;
    keys.reserve(count);
    for (int r = 0; r < pq.ntuples(drawn.get()); ++r)
        keys.push_back(std::strtoll(pq.getvalue(drawn.get(), r, 0), nullptr, 10));
    std::sort(keys.begin(), keys.end()); // drawn in the order of the rows
    return keys;
}

std::vector<QVariant>
PostgresCopyInsert::insert(std::size_t rows,
                           const std::function<const QVector<QVariant>&(std::size_t)>& valuesOf) const {
    const LibPq& pq = *pq_;
    auto* connection = static_cast<PGconn*>(connection_);
    // Without a key column this stays empty, which keeps the key out of the lines and makes the
    // returned keys invalid variants.
    const std::vector<qlonglong> drawn = keyColumn_.isEmpty() ? std::vector<qlonglong>{} : drawKeys(rows);

    // The order here has to match the order of values in each line below: the key first, then
    // fields_.
    QStringList columns;
    if (!keyColumn_.isEmpty())
        columns << keyColumn_;
    for (const FieldDef& field : fields_)
        columns << field.name;
    const QByteArray sql =
        QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table_, columns.join(QStringLiteral(", "))).toUtf8();
    {
        // After PGRES_COPY_IN the server waits for rows, and the connection stays in copy mode
        // until the COPY is ended.
        const Result started(pq.exec(connection, sql.constData()), pq.clear);
        if (pq.resultStatus(started.get()) != PGRES_COPY_IN)
            throw DatasetError(QStringLiteral("Cannot insert rows into table \u201C%1\u201D: %2")
                                   .arg(table_, serverMessage(pq, connection)));
    }

    constexpr qsizetype kFlushAt = 1 << 16;
    QByteArray buffer;
    buffer.reserve(kFlushAt + 1024);
    bool sent = true;
    // A failed send ends the loop early, and sent then decides how the COPY is closed.
    for (std::size_t r = 0; r < rows && sent; ++r) {
        const QVector<QVariant>& values = valuesOf(r);
        if (!drawn.empty()) {
            // Row r gets the r-th smallest key, so keys ascend with the rows. A qlonglong takes at
            // most 20 characters.
            char text[24];
            buffer.append(text, std::to_chars(text, text + sizeof text, drawn[r]).ptr - text);
            buffer += '\t';
        }
        for (int i = 0; i < fields_.size(); ++i) {
            if (i > 0)
                buffer += '\t';
            // value(i) gives an invalid variant past the end, so a row with too few values is
            // filled up with NULL.
            appendValue(buffer, fields_[i].type, values.value(i));
        }
        buffer += '\n';
        // The last row always flushes, so no line is left in the buffer after the loop.
        if (buffer.size() >= kFlushAt || r + 1 == rows) {
            sent = pq.putCopyData(connection, buffer.constData(), static_cast<int>(buffer.size())) == 1;
            buffer.clear();
        }
    }
    // A null message completes the COPY; a text makes the server fail it, so that a partly sent
    // run is not kept.
    if (pq.putCopyEnd(connection, sent ? nullptr : "the rows could not be sent") != 1)
        throw DatasetError(QStringLiteral("Cannot insert rows into table \u201C%1\u201D: %2")
                               .arg(table_, serverMessage(pq, connection)));

    // putCopyData only queues bytes, so a row that the server refuses comes to light in this
    // result.
    const Result finished(pq.getResult(connection), pq.clear);
    const bool ok = pq.resultStatus(finished.get()) == PGRES_COMMAND_OK;
    const QString message = QString::fromUtf8(pq.resultErrorField(finished.get(), PG_DIAG_MESSAGE_PRIMARY));
    const std::size_t line = ok ? 0 : refusedLine(pq, finished.get());
    // Only a data exception (22) or a broken constraint (23) is the row's fault; a server that ends the
    // connection or runs out of room names the line it was at too.
    const QString state = QString::fromLatin1(pq.resultErrorField(finished.get(), PG_DIAG_SQLSTATE));
    const bool rowAtFault = state.startsWith(QStringLiteral("22")) || state.startsWith(QStringLiteral("23"));
    while (PGresult* rest = pq.getResult(connection)) // the connection is ready again only after the last
        pq.clear(rest);
    if (!ok) {
        const QString reason = message.isEmpty() ? serverMessage(pq, connection) : message;
        if (line >= 1 && line <= rows)
            throw BulkRowRefused{reason, line - 1, rowAtFault};
        throw DatasetError(QStringLiteral("Cannot insert rows into table \u201C%1\u201D: %2").arg(table_, reason));
    }
    std::vector<QVariant> keys;
    keys.reserve(rows);
    for (std::size_t r = 0; r < rows; ++r)
        keys.push_back(r < drawn.size() ? QVariant(drawn[r]) : QVariant());
    return keys;
}

} // namespace dataset
