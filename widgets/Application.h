#pragma once
// The application object: one place where exceptions that escape an event handler are caught and passed on.

#include <QApplication>
#include <exception>
#include <functional>

namespace widgets {

class Application : public QApplication {
    Q_OBJECT
public:
    using ExceptionHandler = std::function<void(const std::exception&)>;

    Application(int& argc, char** argv);

    // Replaces the handler; an empty one restores the default, a modal error box with the message.
    void setExceptionHandler(ExceptionHandler handler);

    // Routes an exception caught elsewhere (e.g. while a window is being built) to the current handler.
    static void handleException(const std::exception& error);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace widgets
