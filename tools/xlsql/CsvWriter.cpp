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
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

void writeCsv(const provider::QueryResult& result, std::FILE* out) {
    // One buffer for every row, encoded into in place: a buffer freed and grown again for each row (or each
    // long text) costs page faults.
    QByteArray chunk;
    QStringEncoder utf8(QStringEncoder::Utf8);
    auto append = [&](QStringView text) {
        const qsizetype at = chunk.size();
        chunk.resize(at + utf8.requiredSpace(text.size()));
        chunk.resize(utf8.appendToBuffer(chunk.data() + at, text) - chunk.constData());
    };
    auto flush = [&] {
        std::fwrite(chunk.constData(), 1, static_cast<size_t>(chunk.size()), out);
        chunk.resize(0); // the buffer stays
    };
    QStringList fields;
    for (const auto& column : result.columns)
        fields << csvField(column.name);
    append(fields.join(u','));
    chunk += "\r\n";
    // A NULL is an empty field: a sheet's rows of NULLs cost a comma a column.
    for (const auto& row : result.rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0)
                chunk += ',';
            if (row[i].isValid() && !row[i].isNull())
                append(csvField(csvText(row[i])));
        }
        chunk += "\r\n";
        if (chunk.size() > (1 << 16))
            flush();
    }
    flush();
}

} // namespace xlsql
