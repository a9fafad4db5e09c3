/*
 * Derives the headless option from the Qt platform plugin, whose name is empty until a
 * QGuiApplication exists; other options keep their defaults.
 */
#include "common/automation/SessionSettings.h"

#include <QGuiApplication>

namespace automation {

calc::SessionOptions sessionOptionsForPlatform() {
    calc::SessionOptions options;
    const QString platform = QGuiApplication::platformName();
    options.headless = platform == u"offscreen" || platform == u"minimal";
    return options;
}

} // namespace automation
