/*
 * Captures the X screen by running ImageMagick's import, and measures how far two captures differ
 * by comparing grey levels on a coarse grid.
 */
#include "testsupport/ScreenShots.h"

#include <QProcess>
#include <QStringList>

namespace testsupport {

QImage screenshot(const QString& file) {
    QProcess import;
    import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
    // Covers a program that cannot start, one that takes over 30 seconds and one that reports
    // failure.
    if (!import.waitForFinished(30000) || import.exitCode() != 0)
        return {};
    return QImage(file);
}

// Takes every second pixel in both directions, a quarter of them, hence the division by 4: in a
// 100 by 80 image 500 changed samples of 2000 give 0.25. b must be at least as large as a, and a
// must not be empty.
double changedShare(const QImage& a, const QImage& b) {
    qint64 changed = 0;
    for (int y = 0; y < a.height(); y += 2)
        for (int x = 0; x < a.width(); x += 2)
            if (qAbs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 24)
                ++changed;
    return static_cast<double>(changed) / (static_cast<double>(a.width()) * a.height() / 4.0);
}

} // namespace testsupport
