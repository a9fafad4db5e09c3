#pragma once
// Screenshots of the whole X screen for the tests that run under a real X server (Xvfb).

#include <QImage>
#include <QString>

namespace testsupport {

// The root window as ImageMagick's import saves it to file; a null image when that fails.
QImage screenshot(const QString& file);

// Share of pixels that differ noticeably between two shots of the same screen.
double changedShare(const QImage& a, const QImage& b);

} // namespace testsupport
