/*
 * Holds the out-of-line parts of record walking: the throws that RecordStream::at() falls into
 * when a header or body overruns the stream, and the cursor's start and look-ahead.
 */
#include "xls/RecordStream.h"

#include "book/Error.h"
#include "xls/RecordTypes.h"

namespace xls {

RecordStream::RecordStream(QByteArray bytes, QString path, QByteArray storage)
    : bytes_(std::move(bytes))
    , path_(std::move(path))
    , storage_(std::move(storage)) {}

void RecordStream::headerOverrun(uint32_t offset) const {
    throw book::Corrupt(
        path_, QStringLiteral("The workbook \u201C%1\u201D is damaged: its workbook stream breaks off "
                              "in a record header at stream offset %2.")
                   .arg(path_, QString::number(offset)));
}

// at() has already checked that the header fits, so the subtraction for the remaining bytes cannot
// wrap.
void RecordStream::bodyOverrun(uint16_t type, uint32_t offset, uint32_t length) const {
    throw book::Corrupt(
        path_, QStringLiteral("The workbook \u201C%1\u201D is damaged: record %2 at stream offset %3 "
                              "claims %4 bytes but only %5 remain in the stream.")
                   .arg(path_, rt::describe(type), QString::number(offset), QString::number(length),
                        QString::number(size() - offset - 4)));
}

RecordCursor::RecordCursor(const RecordStream& stream, uint32_t offset)
    : stream_(&stream)
    , offset_(offset) {
    // At the end of the stream current_ stays a default Record, so callers test atEnd() before
    // using it.
    if (!atEnd())
        current_ = stream_->at(offset_);
}

bool RecordCursor::nextIs(uint16_t type) const {
    const uint32_t next = current_.end();
    // The first test keeps the unsigned subtraction from wrapping. Just the header must fit here;
    // advance() checks the body.
    if (next > stream_->size() || stream_->size() - next < 4)
        return false;
    const auto* data = reinterpret_cast<const uint8_t*>(stream_->bytes().constData());
    return uint16_t(data[next] | (data[next + 1] << 8)) == type;
}

} // namespace xls
