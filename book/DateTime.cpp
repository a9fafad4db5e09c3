#include "book/DateTime.h"

#include <QTimeZone>
#include <cmath>
#include <optional>

namespace book {
namespace {

constexpr double kMaxSerial = 2958466.0;     // 10000-01-01 in the 1900 system
constexpr double kMaxSerial1904 = 2957004.0; // the same day in the 1904 system
constexpr qint64 kMsPerDay = 86400000;

QDate epoch(bool is1904) {
    return is1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
}

// The serial as milliseconds from the epoch, with Excel's 29 February 1900 taken out; nullopt for no date.
std::optional<qint64> serialToMsecs(double serial, bool is1904) {
    // Past 9999-12-31 no calendar shows the day (nor does ISO text): such a serial stays a number.
    if (!std::isfinite(serial) || serial < 0 || serial >= (is1904 ? kMaxSerial1904 : kMaxSerial))
        return std::nullopt;
    qint64 ms = qint64(std::llround(serial * double(kMsPerDay)));
    if (!is1904) {
        if (ms >= 60 * kMsPerDay && ms < 61 * kMsPerDay)
            return std::nullopt; // 1900-02-29
        if (ms >= kMsPerDay && ms < 60 * kMsPerDay)
            ms += kMsPerDay;
    }
    return ms;
}

} // namespace

bool isDateSerial(double serial, bool is1904) {
    return serialToMsecs(serial, is1904).has_value();
}

QDateTime serialToDateTime(double serial, bool is1904) {
    const std::optional<qint64> ms = serialToMsecs(serial, is1904);
    if (!ms)
        return {};
    // The epochs in milliseconds since 1970: one step, rather than a date and a time put together.
    constexpr qint64 kEpoch1900 = -2209161600000; // 1899-12-30
    constexpr qint64 kEpoch1904 = -2082844800000; // 1904-01-01
    return QDateTime::fromMSecsSinceEpoch((is1904 ? kEpoch1904 : kEpoch1900) + *ms, Qt::UTC);
}

double dateTimeToSerial(const QDateTime& dateTime, bool is1904) {
    const QDateTime utc(dateTime.date(), dateTime.time(), Qt::UTC);
    const QDateTime start(epoch(is1904), QTime(0, 0), Qt::UTC);
    double serial = double(start.msecsTo(utc)) / double(kMsPerDay);
    if (!is1904 && serial < 61 && serial >= 2)
        serial -= 1;
    return serial;
}

} // namespace book
