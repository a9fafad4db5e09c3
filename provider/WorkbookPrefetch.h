#pragma once
// Reads the workbooks of a known list ahead, on threads of its own (defaultThreads: one a core, at most
// four), while the program works on the one before: each file is opened and one of its tables read whole, as
// a connection and a query would do it. A connection lent the prefetch (WorkbookConnection::setPrefetch)
// takes what it holds for the file it opens, and reads the file itself whenever the prefetch has nothing for
// it: the file failed to read there (the connection then meets the same error and reports it), it changed
// since, or a password is given.

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace book {
class Workbook;
}

namespace provider {

class SqlEngine;

// One file read ahead: the workbook, and an engine that has read the table and holds its rows.
struct PrefetchedWorkbook {
    std::shared_ptr<book::Workbook> book;
    std::unique_ptr<SqlEngine> engine;
    PrefetchedWorkbook();
    PrefetchedWorkbook(PrefetchedWorkbook&&) noexcept;
    PrefetchedWorkbook& operator=(PrefetchedWorkbook&&) noexcept;
    ~PrefetchedWorkbook();
};

class WorkbookPrefetch {
public:
    // paths are absolute; firstRowHasNames as the connection strings say; `threads` read at once. Workbooks
    // wait read until their files come to kHeldBytes, or one a thread when they are larger: that bounds the
    // memory it holds.
    WorkbookPrefetch(QStringList paths, QString tableName, bool firstRowHasNames,
                     int threads = defaultThreads());
    // As many as the machine has cores, at most four.
    static int defaultThreads();
    static constexpr qint64 kHeldBytes = 1 << 20;
    ~WorkbookPrefetch(); // stops reading; waits for the workbook being read
    WorkbookPrefetch(const WorkbookPrefetch&) = delete;
    WorkbookPrefetch& operator=(const WorkbookPrefetch&) = delete;

    bool firstRowHasNames() const { return firstRowHasNames_; }
    // What was read for path, waiting while it is being read; nullopt when the prefetch has nothing for
    // it (not on the list after the last one taken, failed, or changed since it was read). Paths are taken
    // in list order: the ones skipped are dropped.
    std::optional<PrefetchedWorkbook> take(const QString& path);

private:
    enum class SlotState { Waiting, Ready, Failed, Gone };
    // One version of a file, told from another in one system call: which file it is (device and inode), its
    // size, and its modification and change times to the nanosecond. (QFileInfo's times pass through the
    // local time zone, a further system call each, for every workbook.)
    struct FileStamp {
        dev_t device;
        ino_t inode;
        off_t size;
        timespec modified;
        timespec changed;
        bool operator==(const FileStamp& other) const;
    };
    static std::optional<FileStamp> stampOf(const QString& path);

    struct Slot {
        SlotState state = SlotState::Waiting;
        std::optional<PrefetchedWorkbook> read;
        std::optional<FileStamp> stamp; // of the file, as it was read
        qint64 heldBytes() const { return state == SlotState::Ready ? stamp->size : 0; }
    };

    void run();
    Slot release(std::size_t index); // under the lock: takes the slot out, leaving it gone
    Slot readOne(const QString& path) const;

    const QStringList paths_;
    const QString tableName_;
    const bool firstRowHasNames_;
    const int threads_;
    std::vector<Slot> slots_;
    std::size_t taken_ = 0; // paths before this one are done with
    std::size_t next_ = 0;  // the first path no thread has claimed
    qint64 heldBytes_ = 0;  // file sizes of the workbooks read and not taken
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::thread> workers_;
};

} // namespace provider
