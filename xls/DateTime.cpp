/*
 * Converts between serial day numbers and UTC date-times in the 1900 and 1904 systems, counting
 * milliseconds from an epoch; a serial outside the range gives a null QDateTime.
 */
#include "xls/DateTime.h"

#include <QTimeZone>
#include <cmath>

namespace xls {
namespace {

constexpr double kMaxSerial = 2958466.0; // 10000-01-01 in the 1900 system
constexpr qint64 kMsPerDay = 86400000;

QDate epoch(bool is1904) {
    return is1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
}

} // namespace

QDateTime serialToDateTime(double serial, bool is1904) {
    if (!std::isfinite(serial) || serial < 0 || serial >= kMaxSerial)
        return {};
    qint64 ms = qint64(std::llround(serial * double(kMsPerDay)));
    if (!is1904) {
        if (ms >= 60 * kMsPerDay && ms < 61 * kMsPerDay)
            return {}; // 1900-02-29
        // Serials 1 to 59 fall one day short of the epoch: 1 becomes 2 days after 1899-12-30,
        // which is 1900-01-01.
        if (ms >= kMsPerDay && ms < 60 * kMsPerDay)
            ms += kMsPerDay;
    }
    const qint64 days = ms / kMsPerDay;
    const QDate date = epoch(is1904).addDays(days);
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(ms % kMsPerDay));
    return QDateTime(date, time, Qt::UTC);
}

double dateTimeToSerial(const QDateTime& dateTime, bool is1904) {
    const QDateTime utc(dateTime.date(), dateTime.time(), Qt::UTC);
    const QDateTime start(epoch(is1904), QTime(0, 0), Qt::UTC);
    double serial = double(start.msecsTo(utc)) / double(kMsPerDay);
    // Undoes that shift: 1900-02-28 is day 60 and gives 59, while 1900-03-01 stays 61.
    if (!is1904 && serial < 61 && serial >= 2)
        serial -= 1;
    return serial;
}

} // namespace xls
