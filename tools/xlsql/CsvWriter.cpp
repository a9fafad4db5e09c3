/*
 * Turns typed values into CSV text and writes it as UTF-8 to a C file handle that the caller opens
 * and closes. A value goes through csvText, then csvField for quoting, then append, which encodes
 * it onto the end of one buffer shared by the header and the rows. That buffer goes out when it
 * grows past a limit, on flush, or on destruction.
 */
#include "CsvWriter.h"

#include "provider/CellValues.h"

#include <QDateTime>
#include <QStringEncoder>
#include <QStringList>

namespace xlsql {

QString csvText(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
        return provider::numberText(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // Midnight counts as a whole day: 2006-01-31 00:00:00.000 gives "2006-01-31", while one
        // millisecond later the time is written too.
        if (dt.time().msecsSinceStartOfDay() == 0)
            return dt.date().toString(Qt::ISODate);
        return provider::sqlDateTimeText(dt);
    }
    case QMetaType::QByteArray:
        return QString::fromLatin1(value.toByteArray().toHex());
    default:
        return value.toString();
    }
}

QString csvField(const QString& text) {
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\r') && !text.contains(u'\n'))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer pair goes on, or the outer pair would be doubled
    // too: 5" pipe becomes "5"" pipe".
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

CsvStream::CsvStream(std::FILE* out)
    : out_(out) {}

CsvStream::~CsvStream() {
    flush();
}

// A buffer freed and grown again for each row (or each long text) costs page faults.
void CsvStream::append(QStringView text) {
    const qsizetype at = chunk_.size();
    // requiredSpace is an upper bound, so the buffer is grown to it, encoded into, then cut back
    // to where the encoder stopped.
    chunk_.resize(at + utf8_.requiredSpace(text.size()));
    chunk_.resize(utf8_.appendToBuffer(chunk_.data() + at, text) - chunk_.constData());
}

void CsvStream::flush() {
    std::fwrite(chunk_.constData(), 1, static_cast<size_t>(chunk_.size()), out_);
    chunk_.resize(0); // the buffer stays
}

void CsvStream::header(const std::vector<provider::ResultColumn>& columns) {
    QStringList fields;
    for (const auto& column : columns)
        fields << csvField(column.name);
    append(fields.join(u','));
    chunk_ += "\r\n";
}

// A NULL is an empty field: a sheet's rows of NULLs cost a comma a column.
void CsvStream::row(const QVector<QVariant>& values) {
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            chunk_ += ',';
        if (values[i].isValid() && !values[i].isNull())
            append(csvField(csvText(values[i])));
    }
    chunk_ += "\r\n";
    // Checked after a whole row, so these writes end on a line end and the buffer can pass 65536
    // bytes by up to one row.
    if (chunk_.size() > (1 << 16))
        flush();
}

void writeCsv(const provider::QueryResult& result, std::FILE* out) {
    CsvStream csv(out);
    csv.header(result.columns);
    for (const auto& row : result.rows)
        csv.row(row);
}

} // namespace xlsql
