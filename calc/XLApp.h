#pragma once
// The application server component: connects a program to the spreadsheet application and hands out
// the Application object; each Application operation connects first when disconnected.

#include "calc/Application.h"
#include "calc/Session.h"

#include <optional>

namespace calc {

enum class ConnectKind {
    ckRunningOrNew, // attach to this user's shared instance, start it when none runs
    ckNewInstance,  // start a private instance
};

class XLApp {
public:
    XLApp() = default;
    XLApp(const XLApp&) = delete;
    XLApp& operator=(const XLApp&) = delete;
    // Disconnects; with AutoQuit the application is asked to quit first.
    ~XLApp();

    bool AutoConnect = false;
    bool AutoQuit = false;
    calc::ConnectKind ConnectKind = calc::ConnectKind::ckNewInstance;
    // How an instance is started and watched (headless, time limits, shared pipe name).
    SessionOptions Options;

    // Does nothing while connected to an instance that answers; a connection to one that has died or
    // stopped answering is dropped first, and a live instance started (or attached to).
    void Connect();
    // Lets go of the application without asking it to quit. References kept elsewhere (workbooks,
    // worksheets) go on working. Once the last of them is released, an instance that was never shown to
    // the user ends: a private one at once, the shared one when no other program holds it either.
    void Disconnect();
    bool Connected() const { return app_.has_value(); }

    // The application; connects first when disconnected (a dead connection is not checked for here:
    // its calls raise calc::OfficeGoneError).
    const calc::Application& Application();
    QString Version(int32_t lcid) { return Application().Version(lcid); }
    calc::Workbooks Workbooks() { return Application().Workbooks(); }
    void Visible(int32_t lcid, bool visible) { Application().Visible(lcid, visible); }
    void Quit() { Application().Quit(); }

    // Process id of the instance when this component started it (tests, diagnostics).
    std::optional<pid_t> StartedProcessId() const;

private:
    std::optional<calc::Application> app_;
};

} // namespace calc
