#pragma once
// Query results as CSV (RFC 4180): fields separated by commas, lines ended by CRLF, a field in double
// quotes when it holds a comma, a double quote, CR or LF, inner quotes doubled.

#include "provider/QueryResult.h"

#include <QByteArray>
#include <QString>
#include <QStringEncoder>
#include <cstdio>

namespace xlsql {

// The text of a value: numbers in shortest round-trip form, dates ISO 8601 ("2006-01-31" for a whole
// day, "2006-01-31 12:30:00" otherwise), TRUE/FALSE, NULL as nothing.
QString csvText(const QVariant& value);
QString csvField(const QString& text);

// Writes the header line of field names and one line per row to `out`.
void writeCsv(const provider::QueryResult& result, std::FILE* out);

// The same, a line at a time as rows come (provider::RowStream), through a buffer of its own.
class CsvStream {
public:
    explicit CsvStream(std::FILE* out);
    ~CsvStream();
    void header(const std::vector<provider::ResultColumn>& columns);
    void row(const QVector<QVariant>& values);
    void flush();

private:
    void append(QStringView text);
    std::FILE* out_;
    QByteArray chunk_; // one buffer for every row, encoded into in place
    QStringEncoder utf8_{QStringEncoder::Utf8};
};

} // namespace xlsql
