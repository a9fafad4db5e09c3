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
    // profile folder (else one per pipe name in the user's cache folder).
    QString sharedPipeName;
    QString sharedProfileDir;
};

class Session {
public:
    // A new private instance with a profile of its own in a temporary folder.
    static std::shared_ptr<Session> startPrivate(const SessionOptions& options);
    // The instance that this user's programs share (a well-known pipe), started when none answers.
    // Attaching runs under the call time limit: an instance that takes the pipe but never answers gives
    // an error instead of a hang.
    static std::shared_ptr<Session> attachOrStartShared(const SessionOptions& options);

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    // A private instance ends unless it was handed over to the user (made visible). The shared instance
    // ends only when no program holds it any more and it was never handed over, whoever started it.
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

    // The instance is shown to the user, who owns it from then on; for the shared instance every program
    // attached to it learns so.
    void markHandedOver();
    bool handedOver() const;
    // False once the connection is known lost or the process this program started has ended; with
    // `ask`, one remote call must also answer (within the call time limit).
    bool alive(bool ask);
    bool headless() const { return options_.headless; }
    // The office was asked to quit; it is gone once the process ended.
    void markQuit();
    // Process id of an instance started by this program; nullopt when attached to another's.
    std::optional<pid_t> startedPid() const;
    QString pipeName() const { return pipeName_; }

private:
    struct CallGuard {
        explicit CallGuard(Session& s);
        CallGuard(Session& s, std::chrono::milliseconds limit);
        ~CallGuard();
        Session& session;
    };

    Session(const SessionOptions& options, QString pipeName);
    void connectWithRetry();
    // One attempt to reach the office on the pipe, under the watchdog with `limit`; false when nobody
    // listens. Raises a translated error when the office takes the pipe but fails or does not answer.
    bool tryConnect(std::chrono::milliseconds limit, const QString& what);
    bool tryConnectOnce();
    void setConnection(const css::uno::Reference<css::connection::XConnection>& connection);
    // Shared instance: registers this program as one of its holders, for as long as the session lives.
    void holdInstance();
    // Shared instance: whether no other program holds it.
    bool lastHolder();
    // Shared instance: the lock file or marker of the pipe with that suffix, in the user's runtime folder.
    QString stateFile(const QString& suffix) const;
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
    bool shared_ = false;
    int holderFd_ = -1; // shared lock on the instance's holders file while this program holds it
    QString stateFolder_; // shared instance: the user's runtime folder, where its lock files are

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
