/*
 * Wraps Qt's event delivery so that an exception thrown by an event handler reaches
 * handleException instead of Qt's event loop. SilentAbort is dropped there without a message.
 * Other exceptions go to the one handler shared by the whole process or, while that is empty, to
 * an error box.
 */
#include "widgets/Application.h"

#include "widgets/Dialogs.h"
#include "widgets/SilentAbort.h"

namespace widgets {
namespace {

Application::ExceptionHandler& installedHandler() {
    static Application::ExceptionHandler handler;
    return handler;
}

void showInErrorBox(const std::exception& error) {
    Dialogs::current().error(QString::fromUtf8(error.what()));
}

} // namespace

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv) {}

void Application::setExceptionHandler(ExceptionHandler handler) {
    installedHandler() = std::move(handler);
}

void Application::handleException(const std::exception& error) {
    if (dynamic_cast<const SilentAbort*>(&error))
        return;
    if (const auto& handler = installedHandler())
        handler(error);
    else
        showInErrorBox(error);
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        handleException(error);
    } catch (...) {
        // Something thrown that is no std::exception has no message to show, so a general one
        // takes its place.
        handleException(std::runtime_error("An unknown error occurred."));
    }
    // An event whose handler threw is reported as not handled.
    return false;
}

} // namespace widgets
