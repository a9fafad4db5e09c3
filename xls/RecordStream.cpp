#include "xls/RecordStream.h"

#include "xls/Error.h"
#include "xls/RecordTypes.h"

namespace xls {

RecordStream::RecordStream(QByteArray bytes, QString path)
    : bytes_(std::move(bytes))
    , path_(std::move(path)) {}

Record RecordStream::at(uint32_t offset) const {
    const uint32_t total = size();
    const auto* data = reinterpret_cast<const uint8_t*>(bytes_.constData());
    if (offset > total || total - offset < 4)
        throw Corrupt(path_,
                      QStringLiteral("The workbook \u201C%1\u201D is damaged: its workbook stream breaks off "
                                     "in a record header at stream offset %2.")
                          .arg(path_)
                          .arg(offset));
    Record r;
    r.offset = offset;
    r.type = uint16_t(data[offset] | (data[offset + 1] << 8));
    const uint32_t length = uint32_t(data[offset + 2] | (data[offset + 3] << 8));
    if (total - offset - 4 < length)
        throw Corrupt(path_,
                      QStringLiteral("The workbook \u201C%1\u201D is damaged: record %2 at stream offset %3 "
                                     "claims %4 bytes but only %5 remain in the stream.")
                          .arg(path_, rt::describe(r.type))
                          .arg(offset)
                          .arg(length)
                          .arg(total - offset - 4));
    r.body = std::span<const uint8_t>(data + offset + 4, length);
    return r;
}

RecordCursor::RecordCursor(const RecordStream& stream, uint32_t offset)
    : stream_(&stream)
    , offset_(offset) {
    if (!atEnd())
        current_ = stream_->at(offset_);
}

void RecordCursor::advance() {
    offset_ = current_.end();
    if (!atEnd())
        current_ = stream_->at(offset_);
}

bool RecordCursor::nextIs(uint16_t type) const {
    const uint32_t next = current_.end();
    if (next > stream_->size() || stream_->size() - next < 4)
        return false;
    const auto* data = reinterpret_cast<const uint8_t*>(stream_->bytes().constData());
    return uint16_t(data[next] | (data[next + 1] << 8)) == type;
}

} // namespace xls
