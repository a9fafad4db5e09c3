#include "calc/Session.h"

#include "calc/UnoText.h"
#include "files/TemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/exc_hlp.hxx>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace calc {

using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The local UNO runtime, bootstrapped once from the office's own rc files (types and services).
Reference<css::uno::XComponentContext> localContext() {
    static const Reference<css::uno::XComponentContext> context = [] {
        // URE_BOOTSTRAP names the rc file that finds the type and service registries, as for pyuno.
        const QString ini = QStringLiteral("vnd.sun.star.pathname:") +
                            QString::fromUtf8(WB_LIBREOFFICE_PROGRAM_DIR) + QStringLiteral("/fundamentalrc");
        if (qEnvironmentVariableIsEmpty("URE_BOOTSTRAP"))
            qputenv("URE_BOOTSTRAP", ini.toUtf8());
        try {
            return cppu::defaultBootstrap_InitialComponentContext();
        } catch (const css::uno::Exception& e) {
            throw Error(
                QStringLiteral("Cannot start the UNO runtime from %1: %2").arg(ini, toQString(e.Message)));
        }
    }();
    return context;
}

QString userTag() {
    return QString::number(::getuid());
}

// A folder that only this user can reach: a real folder (no link), owned by the user, closed to others.
bool isPrivateFolder(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// Where the shared instance's lock files live: the user's runtime folder, or else a private folder of the
// user's own in the temporary folder. Nobody else can create, lock or plant a link to files there, as
// anyone could with fixed names in the shared temporary folder.
QString runtimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime))
        return runtime;
    const QString own = files::temporaryFolder() + QStringLiteral("/workbooks-") + userTag();
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    if (!isPrivateFolder(own))
        throw Error(QStringLiteral("The folder %1, where the lock files of the shared LibreOffice instance are "
                                   "kept, must be a folder of this user's that no one else can open; remove "
                                   "it, or set XDG_RUNTIME_DIR to such a folder")
                        .arg(own));
    return own;
}

// A private instance handed over to the user outlives this program; its profile must still go when it ends.
// A detached watcher, no child of ours, waits until the instance's process group (soffice.bin behind its
// wrapper) is empty, then removes the profile. It ignores the hang-up of the terminal we ran in.
void removeProfileAfter(pid_t processGroup, const QString& profile) {
    QProcess watcher;
    watcher.setProgram(QStringLiteral("/bin/sh"));
    // The profile's path goes in the environment, so that no process but the office names it on its
    // command line.
    watcher.setArguments({QStringLiteral("-c"),
                          QStringLiteral("trap '' HUP INT; while kill -0 -\"$1\" 2>/dev/null; do sleep 1; done; "
                                         "rm -rf -- \"$WB_CALC_PROFILE\""),
                          QStringLiteral("wb-calc-profile-watch"), QString::number(processGroup)});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WB_CALC_PROFILE"), profile);
    watcher.setProcessEnvironment(environment);
    watcher.setStandardOutputFile(QProcess::nullDevice());
    watcher.setStandardErrorFile(QProcess::nullDevice());
    watcher.startDetached();
}

} // namespace

Session::CallGuard::CallGuard(Session& s)
    : CallGuard(s, s.options_.callTimeout) {}

Session::CallGuard::CallGuard(Session& s, std::chrono::milliseconds limit)
    : session(s) {
    session.callDeadline_.store(nowNs() + std::chrono::nanoseconds(limit).count(), std::memory_order_relaxed);
}

Session::CallGuard::~CallGuard() {
    session.callDeadline_.store(0, std::memory_order_relaxed);
}

Session::Session(const SessionOptions& options, QString pipeName)
    : options_(options)
    , pipeName_(std::move(pipeName)) {
    // A write racing with the office's death must give an error, not end this program: the bridge writes
    // to a socket whose other end may be gone. A handler the program installed itself is left alone.
    static std::once_flag ignoreBrokenPipes;
    std::call_once(ignoreBrokenPipes, [] {
        struct sigaction current {};
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            ::signal(SIGPIPE, SIG_IGN);
    });
}

std::shared_ptr<Session> Session::startPrivate(const SessionOptions& options) {
    const QString temporary = files::temporaryFolder();
    auto profile = std::make_unique<QTemporaryDir>(temporary + QStringLiteral("/wb-calc-XXXXXX"));
    if (!profile->isValid())
        throw Error(QStringLiteral("Cannot create a temporary LibreOffice profile folder in %1: %2")
                        .arg(temporary, profile->errorString()));
    const QString pipe = QStringLiteral("wb_calc_%1_%2")
                             .arg(::getpid())
                             .arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    std::shared_ptr<Session> s(new Session(options, pipe));
    s->privateProfile_ = std::move(profile);
    s->startWatchdog();
    LaunchOptions launch{options.headless, s->privateProfile_->path(), pipe, false};
    s->process_.emplace(OfficeProcess::start(launch));
    s->connectWithRetry();
    return s;
}

QString Session::stateFile(const QString& suffix) const {
    return stateFolder_ + u'/' + pipeName_ + suffix;
}

std::shared_ptr<Session> Session::attachOrStartShared(const SessionOptions& options) {
    QString pipe = options.sharedPipeName;
    if (pipe.isEmpty())
        pipe = qEnvironmentVariable("WB_CALC_SHARED_PIPE");
    if (pipe.isEmpty())
        pipe = QStringLiteral("wb_calc_shared_") + userTag();
    // Within one program every user of the shared instance holds the same session, so that one of them
    // letting go cannot end the instance under the others.
    static std::mutex registryMutex;
    static std::map<QString, std::weak_ptr<Session>> registry;
    std::lock_guard registryLock(registryMutex);
    if (auto existing = registry[pipe].lock(); existing && existing->alive(false))
        return existing;
    const QString stateFolder = runtimeFolder();
    std::shared_ptr<Session> s(new Session(options, pipe));
    s->shared_ = true;
    s->stateFolder_ = stateFolder;
    registry[pipe] = s;
    s->startWatchdog();
    // Attaching, starting and a holder's last look before ending the instance go one at a time across
    // programs, so that two programs starting together end up with one instance and none attaches to an
    // instance that is being ended.
    QLockFile lock(s->stateFile(QStringLiteral(".lock")));
    if (!lock.tryLock(static_cast<int>(options.startTimeout.count())))
        throw Error(QStringLiteral("Cannot take the lock %1 that guards starting the shared LibreOffice "
                                   "instance (another program holds it)")
                        .arg(lock.fileName()));
    const QString attaching =
        QStringLiteral("Attaching to the shared LibreOffice instance on the pipe %1").arg(pipe);
    if (s->tryConnect(options.callTimeout, attaching)) {
        s->holdInstance();
        return s;
    }
    QString profile = options.sharedProfileDir;
    if (profile.isEmpty()) {
        // One profile per pipe name: two instances cannot share a profile folder.
        QString tag = pipe;
        tag.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
        profile = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                  QStringLiteral("/workbooks/calc-shared-profile-") + tag;
    }
    // A new instance has not been shown to anyone yet.
    ::unlink(QFile::encodeName(s->stateFile(QStringLiteral(".handed-over"))).constData());
    LaunchOptions launch{options.headless, profile, pipe, true};
    s->process_.emplace(OfficeProcess::start(launch));
    s->connectWithRetry();
    s->holdInstance();
    return s;
}

void Session::setConnection(const Reference<css::connection::XConnection>& connection) {
    // The watchdog closes the connection from its own thread.
    std::lock_guard lock(watchdogMutex_);
    connection_ = connection;
}

bool Session::tryConnectOnce() {
    const auto local = localContext();
    try {
        setConnection(css::connection::Connector::create(local)->connect(
            toOUString(QStringLiteral("pipe,name=") + pipeName_)));
    } catch (const css::connection::NoConnectException&) {
        return false;
    }
    bridge_ =
        css::bridge::BridgeFactory::create(local)->createBridge({}, rtl::OUString("urp"), connection_, {});
    remoteContext_.set(bridge_->getInstance(rtl::OUString("StarOffice.ComponentContext")), UNO_QUERY);
    if (!remoteContext_.is()) {
        closeConnection();
        connectionClosed_ = false;
        return false;
    }
    desktop_ = css::frame::Desktop::create(remoteContext_);
    return true;
}

bool Session::tryConnect(std::chrono::milliseconds limit, const QString& what) {
    CallGuard guard(*this, limit);
    try {
        return tryConnectOnce();
    } catch (const css::uno::Exception& e) {
        bridge_.clear();
        remoteContext_.clear();
        desktop_.clear();
        setConnection({});
        if (watchdogFired_)
            throw OfficeGoneError(QStringLiteral("%1: LibreOffice took the connection but did not answer "
                                                 "within %2 s (it may be showing a dialog or be stopped)")
                                      .arg(what, QString::number(limit.count() / 1000.0)));
        QString message = toQString(e.Message).trimmed();
        if (message.isEmpty())
            message = QStringLiteral("the connection failed");
        throw Error(QStringLiteral("%1: %2").arg(what, message));
    }
}

void Session::connectWithRetry() {
    const auto deadline = std::chrono::steady_clock::now() + options_.startTimeout;
    const QString starting = QStringLiteral("Connecting to the LibreOffice (%1) started on the pipe %2")
                                 .arg(sofficePath(), pipeName_);
    for (;;) {
        try {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (tryConnect(std::max(left, std::chrono::milliseconds(1)), starting))
                break;
        } catch (const OfficeGoneError&) {
            if (process_)
                process_->kill(std::chrono::milliseconds(2000));
            throw;
        } catch (const Error&) {
            // The pipe may answer before the office is ready to serve; try again.
        }
        if (process_ && !process_->running())
            throw Error(QStringLiteral("LibreOffice (%1) %2 before it accepted a connection on the pipe %3")
                            .arg(sofficePath(), process_->endDescription(), pipeName_));
        if (std::chrono::steady_clock::now() >= deadline) {
            if (process_)
                process_->kill(std::chrono::milliseconds(2000));
            throw Error(
                QStringLiteral("LibreOffice (%1) did not accept a connection on the pipe %2 within %3 s")
                    .arg(sofficePath(), pipeName_, QString::number(options_.startTimeout.count() / 1000)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void Session::startWatchdog() {
    watchdog_ = std::thread([this] {
        std::unique_lock lock(watchdogMutex_);
        while (!stopWatchdog_) {
            watchdogWake_.wait_for(lock, std::chrono::milliseconds(100));
            const int64_t deadline = callDeadline_.load(std::memory_order_relaxed);
            if (deadline != 0 && nowNs() > deadline && !watchdogFired_) {
                // Closing the pipe makes the blocked call return with an exception instead of waiting
                // forever.
                watchdogFired_ = true;
                try {
                    if (connection_.is())
                        connection_->close();
                } catch (const css::uno::Exception&) {
                }
            }
        }
    });
}

void Session::ensureAlive(const QString& what) {
    if (watchdogFired_)
        throw OfficeGoneError(QStringLiteral("%1: LibreOffice stopped answering earlier and the connection "
                                             "to it was closed")
                                  .arg(what));
    if (connectionClosed_ || !desktop_.is())
        throw OfficeGoneError(QStringLiteral("%1: LibreOffice is no longer running").arg(what));
}

bool Session::alive(bool ask) {
    if (watchdogFired_ || connectionClosed_ || !desktop_.is())
        return false;
    if (process_ && !process_->running()) {
        connectionClosed_ = true;
        return false;
    }
    if (!ask)
        return true;
    try {
        call(QStringLiteral("Checking that LibreOffice still runs"), [&] { desktop_->getFrames(); });
        return true;
    } catch (const Error&) {
        connectionClosed_ = true;
        return false;
    }
}

void Session::markHandedOver() {
    handedOver_ = true;
    if (shared_) {
        // An empty file made anew: whatever stood under its name (a link among them) is not followed.
        const QByteArray marker = QFile::encodeName(stateFile(QStringLiteral(".handed-over")));
        ::unlink(marker.constData());
        const int fd = ::open(marker.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
}

bool Session::handedOver() const {
    if (handedOver_)
        return true;
    struct stat st {};
    return shared_ &&
           ::lstat(QFile::encodeName(stateFile(QStringLiteral(".handed-over"))).constData(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

void Session::holdInstance() {
    // A shared lock on one file per pipe name: the kernel drops it when this program ends, however it ends.
    // Close-on-exec, so that an office started later does not hold it on our behalf.
    const QString holders = stateFile(QStringLiteral(".holders"));
    const int fd =
        ::open(QFile::encodeName(holders).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return; // cannot tell others: the instance is then never ended by anyone's last look
    // Only a holder's last look takes the lock exclusively, and only for a moment: a lock that stays taken
    // is a program that hangs, and this one does not wait for it beyond the call time limit.
    const auto deadline = std::chrono::steady_clock::now() + options_.callTimeout;
    while (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            ::close(fd);
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            // An instance this program started and nobody can know about must not be left behind.
            if (process_)
                shutDownInstance();
            throw Error(QStringLiteral("Cannot register with the shared LibreOffice instance on the pipe %1: "
                                       "another program has held the lock %2 for over %3 s")
                            .arg(pipeName_, holders, QString::number(options_.callTimeout.count() / 1000.0)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    holderFd_ = fd;
}

bool Session::lastHolder() {
    if (holderFd_ < 0)
        return false; // cannot tell: leaving the instance running loses nothing
    return ::flock(holderFd_, LOCK_EX | LOCK_NB) == 0;
}

void Session::rethrow(const QString& what, const css::uno::Exception& e) {
    const css::uno::Any caught = cppu::getCaughtException();
    if (watchdogFired_) {
        connectionClosed_ = true;
        throw OfficeGoneError(
            QStringLiteral("%1: LibreOffice did not answer within %2 s (it may be showing a "
                           "dialog); the connection to it was closed")
                .arg(what, QString::number(options_.callTimeout.count() / 1000.0)));
    }
    if (caught.getValueType() == cppu::UnoType<css::lang::DisposedException>::get()) {
        connectionClosed_ = true;
        QString how;
        if (process_ && !process_->running())
            how = QStringLiteral(" (the office process %1)").arg(process_->endDescription());
        throw OfficeGoneError(
            QStringLiteral("%1: LibreOffice is no longer running; the connection to it was lost%2")
                .arg(what, how));
    }
    QString message = toQString(e.Message).trimmed();
    if (message.isEmpty())
        message =
            QStringLiteral("LibreOffice refused the call (%1)").arg(toQString(caught.getValueTypeName()));
    throw Error(QStringLiteral("%1: %2").arg(what, message));
}

void Session::markQuit() {
    quitRequested_ = true;
    connectionClosed_ = true;
    if (process_ && !process_->waitForEnd(std::chrono::milliseconds(10000)))
        process_->kill(std::chrono::milliseconds(3000));
}

std::optional<pid_t> Session::startedPid() const {
    if (process_)
        return process_->pid();
    return std::nullopt;
}

void closeAllDocumentsWithoutSaving(const Reference<css::frame::XDesktop2>& desktop) {
    // A modified document would make terminate() ask "Save changes?" in a modal box that blocks the call.
    Reference<css::container::XEnumeration> e = desktop->getComponents()->createEnumeration();
    std::vector<Reference<css::util::XCloseable>> docs;
    while (e->hasMoreElements()) {
        Reference<css::util::XCloseable> doc(e->nextElement(), UNO_QUERY);
        if (doc.is())
            docs.push_back(doc);
    }
    for (const auto& doc : docs) {
        Reference<css::util::XModifiable> modifiable(doc, UNO_QUERY);
        if (modifiable.is())
            modifiable->setModified(false);
        doc->close(true);
    }
}

void Session::shutDownInstance() {
    bool asked = false;
    if (!connectionClosed_ && !watchdogFired_ && desktop_.is()) {
        try {
            call(QStringLiteral("Closing LibreOffice"), [&] {
                closeAllDocumentsWithoutSaving(desktop_);
                desktop_->terminate();
            });
            asked = true;
        } catch (const std::exception&) {
            // Ending the process below does the job as well.
        }
    }
    // An office that could not be asked (gone, or not answering) is not waited for.
    const auto patience = std::chrono::milliseconds(asked ? 10000 : 0);
    if (process_ && !process_->waitForEnd(patience))
        process_->kill(std::chrono::milliseconds(3000));
}

void Session::closeConnection() {
    desktop_.clear();
    remoteContext_.clear();
    if (bridge_.is()) {
        Reference<css::lang::XComponent> component(bridge_, UNO_QUERY);
        bridge_.clear();
        try {
            if (component.is())
                component->dispose();
        } catch (const css::uno::Exception&) {
        }
    }
    std::lock_guard lock(watchdogMutex_);
    if (connection_.is()) {
        try {
            connection_->close();
        } catch (const css::uno::Exception&) {
        }
        connection_.clear();
    }
    connectionClosed_ = true;
}

Session::~Session() {
    bool endInstance = false;
    if (shared_) {
        // Ended by the last program that lets go of it, whoever started it, and never once shown to the
        // user. The decision and the ending run under the lock that attaching takes.
        QLockFile lock(stateFile(QStringLiteral(".lock")));
        const bool locked = lock.tryLock(static_cast<int>(options_.startTimeout.count()));
        endInstance = locked && !quitRequested_ && !handedOver() && lastHolder();
        if (endInstance)
            shutDownInstance();
        if (holderFd_ >= 0)
            ::close(holderFd_);
    } else {
        endInstance = process_.has_value() && !handedOver_ && !quitRequested_;
        if (endInstance)
            shutDownInstance();
    }
    {
        std::lock_guard lock(watchdogMutex_);
        stopWatchdog_ = true;
    }
    watchdogWake_.notify_all();
    if (watchdog_.joinable())
        watchdog_.join();
    closeConnection();
    if (privateProfile_ && !endInstance && !quitRequested_) {
        privateProfile_->setAutoRemove(false); // the instance still uses it
        if (process_)
            removeProfileAfter(process_->pid(), privateProfile_->path());
    }
}

} // namespace calc
