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
    if (app_)
        return;
    std::shared_ptr<Session> session = ConnectKind == calc::ConnectKind::ckNewInstance
                                           ? Session::startPrivate(Options)
                                           : Session::attachOrStartShared(Options);
    app_.emplace(std::move(session));
}

void XLApp::Disconnect() {
    app_.reset();
}

const Application& XLApp::Application() {
    Connect();
    return *app_;
}

std::optional<pid_t> XLApp::StartedProcessId() const {
    if (!app_)
        return std::nullopt;
    return app_->session()->startedPid();
}

} // namespace calc
