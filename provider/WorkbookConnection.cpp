#include "provider/WorkbookConnection.h"

#include "book/Workbook.h"
#include "drives/DrivePaths.h"
#include "files/FileLock.h"
#include "formats/Open.h"
#include "provider/ProviderError.h"
#include "provider/SqlEngine.h"
#include "provider/WorkbookPrefetch.h"
#include "provider/WorkbookTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>
#include <stdexcept>
#include <sys/stat.h>

namespace provider {

WorkbookConnection::WorkbookConnection(QObject* parent)
    : QObject(parent) {
    setObjectName(QStringLiteral("ADC1"));
}

WorkbookConnection::~WorkbookConnection() = default;

void WorkbookConnection::setConnectionString(const QString& text) {
    if (isConnected())
        throw std::logic_error("Cannot change the connection string of an open connection; close it first.");
    connectionString_ = text;
}

void WorkbookConnection::open() {
    if (isConnected())
        return;
    if (connectionString_.isEmpty())
        throw std::runtime_error("No workbook is chosen: the connection string is empty.");
    ConnectionString settings = ConnectionString::parse(connectionString_);
    // A drive letter means the folder it stands for in every program; a bare name is taken against the
    // current directory, which the folder controls keep on the folder shown.
    const QString path = QDir::current().absoluteFilePath(drives::hostPathOf(settings.dataSource));

    QString password = settings.password;
    if (loginPrompt_) {
        const auto answer = loginHandler_ ? loginHandler_(objectName()) : std::nullopt;
        if (!answer)
            throw std::runtime_error(
                QStringLiteral("Login to %1 was cancelled.").arg(QFileInfo(path).fileName()).toStdString());
        // What the user typed goes before what the connection string holds.
        if (!answer->password.isEmpty())
            password = answer->password;
    }
    // A workbook read ahead is the file as it is now (the prefetch checked): it exists.
    std::optional<PrefetchedWorkbook> prefetched;
    if (prefetch_ && password.isEmpty() && prefetch_->firstRowHasNames() == settings.firstRowHasNames())
        prefetched = prefetch_->take(path);
    // The reader tells what else is wrong: a folder, a named pipe or a device is refused there, named, and so
    // is a symbolic link that leads nowhere or round in a loop.
    if (!prefetched && !QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        throw std::runtime_error(
            QStringLiteral("The workbook \u201C%1\u201D does not exist.").arg(path).toStdString());
    std::unique_ptr<files::FileLock> lock;
    if (lockWhileOpen_) {
        try {
            lock = std::make_unique<files::FileLock>(path);
        } catch (const files::LockTimedOut& e) {
            throw ProviderError(QStringLiteral("The workbook \u201C%1\u201D was not read: %2. Try again when it is "
                                               "done.")
                                    .arg(QFileInfo(path).fileName(), e.reason()));
        } catch (const files::ReplaceFailed& e) {
            throw ProviderError(
                QStringLiteral("The workbook \u201C%1\u201D was not read: %2.").arg(QFileInfo(path).fileName(), e.reason()));
        }
    }
    auto workbook = prefetched ? std::move(prefetched->book)
                               : std::shared_ptr<book::Workbook>(formats::open(path, password));
    if (prefetched)
        engine_ = std::move(prefetched->engine);
    settings_ = std::move(settings);
    filePath_ = path;
    password_ = password;
    workbook_ = std::move(workbook);
    ++generation_;
    fileState_ = fileStateNow();
    lock_ = std::move(lock);
    emit opened();
}

void WorkbookConnection::close() {
    if (!isConnected())
        return;
    emit aboutToClose();
    ++generation_;
    engine_.reset();
    workbook_.reset();
    password_.clear();
    filePath_.clear();
    lock_.reset();
}

std::shared_ptr<book::Workbook> WorkbookConnection::workbook() const {
    if (!workbook_)
        throw std::runtime_error("No workbook is open: read a workbook first.");
    return workbook_;
}

QStringList WorkbookConnection::tableNames() const {
    return tableNamesOf(*workbook());
}

} // namespace provider

namespace provider {

QString WorkbookConnection::readOnlyReason() const {
    return readOnlyReasonOf(*workbook(), filePath_);
}

QString WorkbookConnection::readOnlyReasonOf(const book::Workbook& book, const QString& path) {
    return book.readOnlyReason(QFileInfo(path).fileName());
}

SqlEngine& WorkbookConnection::engine() {
    if (!engine_)
        engine_ = std::make_unique<SqlEngine>(workbook(), settings_.firstRowHasNames(),
                                              WorkbookFile{filePath_, readOnlyReason()});
    return *engine_;
}

QueryResult WorkbookConnection::execute(const QString& sql, const QVariantList& params, bool rowKeys,
                                        const RowStream* stream) {
    SqlEngine& runner = engine();
    try {
        QueryResult result = runner.run(sql, params, rowKeys, stream);
        if (runner.workbookChanged())
            reload();
        return result;
    } catch (...) {
        if (engine_ && engine_->workbookChanged())
            reload();
        throw;
    }
}

std::function<PrefetchedWorkbook()> WorkbookConnection::reader() const {
    workbook(); // throws when closed
    return [path = filePath_, password = password_, firstRowHasNames = settings_.firstRowHasNames()] {
        PrefetchedWorkbook read;
        read.book = std::shared_ptr<book::Workbook>(formats::open(path, password));
        read.engine = std::make_unique<SqlEngine>(read.book, firstRowHasNames,
                                                  WorkbookFile{path, readOnlyReasonOf(*read.book, path)});
        return read;
    };
}

bool WorkbookConnection::adopt(PrefetchedWorkbook read, quint64 generation) {
    if (!isConnected() || generation != generation_ || !read.book || !read.engine)
        return false;
    engine_ = std::move(read.engine);
    workbook_ = std::move(read.book);
    fileState_ = fileStateNow();
    return true;
}

const WorkbookTable* WorkbookConnection::table(const QString& name) {
    return engine().table(name);
}

std::optional<files::FileIdentity> WorkbookConnection::fileStateNow() const {
    return files::identityOf(filePath_);
}

bool WorkbookConnection::readAgainIfChanged() {
    if (!isConnected() || fileStateNow() == fileState_)
        return false;
    ++generation_; // a background reading of the old file no longer belongs to this connection
    engine_.reset();
    workbook_.reset();
    try {
        workbook_ = std::shared_ptr<book::Workbook>(formats::open(filePath_, password_));
    } catch (...) {
        emit aboutToClose();
        filePath_.clear();
        password_.clear();
        throw;
    }
    fileState_ = fileStateNow();
    return true;
}

// After a change was saved, the cells in memory are those of the old file.
void WorkbookConnection::reload() {
    ++generation_;
    engine_.reset();
    workbook_.reset(); // the old cells need not stay in memory while the new ones are read
    try {
        workbook_ = std::shared_ptr<book::Workbook>(formats::open(filePath_, password_));
        fileState_ = fileStateNow();
    } catch (const std::exception& e) {
        emit aboutToClose();
        filePath_.clear();
        password_.clear();
        std::throw_with_nested(
            ProviderError(QStringLiteral("The change was saved, but the workbook could not be read again: %1")
                              .arg(QString::fromUtf8(e.what()))));
    }
}

} // namespace provider
