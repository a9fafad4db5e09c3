#pragma once
// The peak resident memory since this was made, beyond what the process held then, in MB, for tests that bound
// what a piece of work costs. Checked in the plain build only: a sanitizer's shadow memory and its quarantine
// of freed blocks are no cost of ours.

#include <QByteArray>
#include <QFile>
#include <gtest/gtest.h>
#include <malloc.h>

namespace testsupport {

class PeakMemory {
public:
    PeakMemory() {
#if !defined(WB_SANITIZED_BUILD)
        // Memory an earlier case freed goes back to the system first: reused, it would hide this one's cost.
        ::malloc_trim(0);
#endif
        // "5" resets the peak to the present (Linux 4.0 on); without it the check is on what stays.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        resets_ = clear.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && clear.write("5", 1) == 1;
        base_ = statusMb("VmRSS:");
    }
    qint64 grown() const { return statusMb(resets_ ? "VmHWM:" : "VmRSS:") - base_; }
    void expectAtMost(qint64 mb) const {
#if defined(WB_SANITIZED_BUILD)
        (void)mb;
#else
        EXPECT_LT(grown(), mb);
#endif
    }

private:
    static qint64 statusMb(const char* key) {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(key))
                return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toLongLong() >> 10;
        return -1;
    }
    bool resets_ = false;
    qint64 base_ = 0;
};

} // namespace testsupport
