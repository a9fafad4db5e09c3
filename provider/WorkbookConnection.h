#pragma once
// A connection to one workbook file through the provider: the connection string, the login prompt,
// open and close, and the list of the workbook's tables.

#include "files/FileIdentity.h"
#include "provider/ConnectionString.h"
#include "provider/QueryResult.h"

#include <QObject>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace book {
class Workbook;
}
namespace files {
class FileLock;
}

namespace provider {

class SqlEngine;
class WorkbookPrefetch;
struct PrefetchedWorkbook;
class WorkbookTable;

struct Credentials {
    QString userName;
    QString password;
};

class WorkbookConnection : public QObject {
    Q_OBJECT
public:
    // Asked for a user name and password when the login prompt is on; nullopt cancels the open.
    using LoginPrompt = std::function<std::optional<Credentials>(const QString& connectionName)>;

    explicit WorkbookConnection(QObject* parent = nullptr);
    ~WorkbookConnection() override;

    void setConnectionString(const QString& text);
    QString connectionString() const { return connectionString_; }
    void setLoginPrompt(bool on) { loginPrompt_ = on; }
    bool loginPrompt() const { return loginPrompt_; }
    void setLoginHandler(LoginPrompt handler) { loginHandler_ = std::move(handler); }

    // Holds the lock our writers take (files::FileLock) on the file from open() until close(), so that a
    // change is based on a read that no writer of ours comes between, and a second such program waits its
    // turn instead of being refused: for a program that opens a workbook to change it at once (xlsql). Off
    // by default: a window keeps a workbook open as long as the user likes, and its posts take the lock
    // only to save (a change in between is refused by the content check).
    void setLockWhileOpen(bool on) { lockWhileOpen_ = on; }

    // Throws with a message that names the file and what is wrong; stays closed then.
    void open();
    void close();
    bool isConnected() const { return workbook_ != nullptr; }

    // One name a line: worksheets as "Name$", then workbook-level names that refer to a range, in workbook
    // order.
    QStringList tableNames() const;
    // The open workbook; throws when closed.
    std::shared_ptr<book::Workbook> workbook() const;
    // The parsed connection string of the open workbook, with its file resolved.
    const ConnectionString& settings() const { return settings_; }
    QString filePath() const { return filePath_; }

    // Reads the workbook again when its file changed since it was read (another program wrote it), so that a
    // query run now shows the file as it is; true when it did. Throws, and closes, when the file can no
    // longer be read.
    bool readAgainIfChanged();

    // Runs one SQL statement on the open workbook (SqlEngine.h). A statement that changes the workbook
    // saves the file and the connection then reads the workbook again. Throws SqlError / ProviderError.
    // With `stream`, a SELECT's rows go to it as they come rather than into the result (SqlEngine::run).
    QueryResult execute(const QString& sql, const QVariantList& params = {}, bool rowKeys = false,
                        const RowStream* stream = nullptr);
    // The table a name stands for, with its typed fields; nullptr when the workbook has none of that name.
    // Valid until the connection closes or a change is saved.
    const WorkbookTable* table(const QString& name);
    // Why the open workbook cannot be changed (an Excel 5.0/95 workbook, an encrypted one); empty when it
    // can.
    QString readOnlyReason() const;
    static QString readOnlyReasonOf(const book::Workbook& book, const QString& path);

    // Workbooks read ahead that open() takes instead of reading the file (WorkbookPrefetch.h); nullptr for
    // none. The prefetch must outlive its use here.
    void setPrefetch(WorkbookPrefetch* prefetch) { prefetch_ = prefetch; }

    // Reads the open workbook's file again on any thread (a query read in the background), as open()
    // did, with the password it was opened with, into a workbook and an engine of their own. Throws when
    // closed.
    std::function<PrefetchedWorkbook()> reader() const;
    // Changes whenever the connection opens, closes or reads its file again.
    quint64 generation() const { return generation_; }
    // Takes a reading made by reader() in place of its own workbook and engine, so that a result read
    // there and the edits that follow refer to one reading; false, and nothing changes, when the
    // connection is no longer at the generation the reader was taken at.
    bool adopt(PrefetchedWorkbook read, quint64 generation);

signals:
    void opened();
    void aboutToClose();

private:
    QString connectionString_;
    bool loginPrompt_ = true;
    LoginPrompt loginHandler_;
    ConnectionString settings_;
    QString filePath_;
    std::shared_ptr<book::Workbook> workbook_;
    QString password_;
    std::unique_ptr<SqlEngine> engine_;
    WorkbookPrefetch* prefetch_ = nullptr;
    quint64 generation_ = 0;
    // The file as it was when read: device, inode, size and modification time in nanoseconds.
    std::optional<files::FileIdentity> fileState_;
    bool lockWhileOpen_ = false;
    std::unique_ptr<files::FileLock> lock_;

    SqlEngine& engine();
    void reload();
    std::optional<files::FileIdentity> fileStateNow() const;
};

} // namespace provider
