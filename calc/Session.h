#pragma once
// One connection to an office instance: the UNO bridge, the office's desktop, the watchdog that keeps a
// call from hanging forever, and what happens to the instance when the last user of the connection goes.

#include "calc/Error.h"
#include "calc/OfficeProcess.h"

#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/connection/XConnection.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/uno/Exception.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace calc {

namespace css = ::com::sun::star;

struct SessionOptions {
    bool headless = true;
    // Longest time one remote call may take before the watchdog closes the connection.
    std::chrono::milliseconds callTimeout{60000};
    // Longest time a started office may take to accept the connection.
    std::chrono::milliseconds startTimeout{60000};
    // Overrides of the shared instance's pipe name (else $WB_CALC_SHARED_PIPE, else one per user) and
    // profile folder (else in the user's cache folder).
    QString sharedPipeName;
    QString sharedProfileDir;
};

class Session {
public:
    // A new private instance with a profile of its own in a temporary folder.
    static std::shared_ptr<Session> startPrivate(const SessionOptions& options);
    // The instance that this user's programs share (a well-known pipe), started when none answers.
    static std::shared_ptr<Session> attachOrStartShared(const SessionOptions& options);

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    // Ends an instance that this program started unless it was handed over to the user (made visible).
    ~Session();

    // Runs one or more remote calls under the watchdog, turning UNO exceptions into calc::Error with
    // `what` (what the program was doing) in front of the office's own message.
    template <class F>
    auto call(const QString& what, F&& f) -> decltype(f()) {
        ensureAlive(what);
        CallGuard guard(*this);
        try {
            return f();
        } catch (const css::uno::Exception& e) {
            rethrow(what, e);
        }
    }

    const css::uno::Reference<css::uno::XComponentContext>& context() const { return remoteContext_; }
    const css::uno::Reference<css::frame::XDesktop2>& desktop() const { return desktop_; }

    // The instance is shown to the user, who owns it from then on.
    void markHandedOver() { handedOver_ = true; }
    bool handedOver() const { return handedOver_; }
    bool headless() const { return options_.headless; }
    // The office was asked to quit; it is gone once the process ended.
    void markQuit();
    // Process id of an instance started by this program; nullopt when attached to another's.
    std::optional<pid_t> startedPid() const;
    QString pipeName() const { return pipeName_; }

private:
    struct CallGuard {
        explicit CallGuard(Session& s);
        ~CallGuard();
        Session& session;
    };

    Session(const SessionOptions& options, QString pipeName);
    void connectWithRetry();
    bool tryConnect();
    void startWatchdog();
    void ensureAlive(const QString& what);
    [[noreturn]] void rethrow(const QString& what, const css::uno::Exception& e);
    void shutDownInstance();
    void closeConnection();

    SessionOptions options_;
    QString pipeName_;
    std::optional<OfficeProcess> process_;
    std::unique_ptr<QTemporaryDir> privateProfile_;
    css::uno::Reference<css::connection::XConnection> connection_;
    css::uno::Reference<css::bridge::XBridge> bridge_;
    css::uno::Reference<css::uno::XComponentContext> remoteContext_;
    css::uno::Reference<css::frame::XDesktop2> desktop_;
    bool handedOver_ = false;
    bool quitRequested_ = false;

    std::atomic<int64_t> callDeadline_{0}; // steady-clock ns; 0 while no call runs
    std::atomic<bool> watchdogFired_{false};
    std::atomic<bool> connectionClosed_{false};
    std::mutex watchdogMutex_;
    std::condition_variable watchdogWake_;
    bool stopWatchdog_ = false;
    std::thread watchdog_;
};

// Closes every document of the office without saving and without asking (a "Save changes?" box would
// block the next call forever).
void closeAllDocumentsWithoutSaving(const css::uno::Reference<css::frame::XDesktop2>& desktop);

} // namespace calc
