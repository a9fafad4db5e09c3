#include "calc/XLApp.h"

namespace calc {

XLApp::~XLApp() {
    if (AutoQuit && app_) {
        try {
            app_->Quit();
        } catch (const std::exception&) {
            // Going away regardless; the session ends the instance it started.
        }
    }
    Disconnect();
}

void XLApp::Connect() {
    if (app_) {
        if (app_->session()->alive(true))
            return;
        // The instance died (or stopped answering) under the program: let go of it, and start or attach
        // to a live one, so that no one is told that a dead process is running.
        app_.reset();
    }
    std::shared_ptr<Session> session = ConnectKind == calc::ConnectKind::ckNewInstance
                                           ? Session::startPrivate(Options)
                                           : Session::attachOrStartShared(Options);
    app_.emplace(std::move(session));
}

void XLApp::Disconnect() {
    app_.reset();
}

const Application& XLApp::Application() {
    if (!app_)
        Connect();
    return *app_;
}

std::optional<pid_t> XLApp::StartedProcessId() const {
    if (!app_)
        return std::nullopt;
    return app_->session()->startedPid();
}

} // namespace calc
