#pragma once
// A SELECT run on a thread of its own over the connection's workbook file read anew, so that the thread
// that started it goes on while a large table is read. The workbook and engine it reads into are its own
// (a workbook serves one thread); the connection may take them over when the result is used
// (WorkbookConnection::adopt), so that the rows, their keys and later edits refer to one reading.

#include "provider/QueryResult.h"

#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace provider {

struct PrefetchedWorkbook;

class BackgroundRead {
public:
    using Reader = std::function<PrefetchedWorkbook()>;
    struct Outcome {
        std::unique_ptr<PrefetchedWorkbook> read;
        QueryResult result;
        std::exception_ptr error; // set when the reading or the statement failed
    };

    // reader opens the workbook and its engine (WorkbookConnection::reader); prepare works on the result
    // on the reading thread.
    BackgroundRead(Reader reader, QString sql, std::function<void(QueryResult&)> prepare);
    // Waits for the reading thread; a statement not started yet is not run.
    ~BackgroundRead();
    BackgroundRead(const BackgroundRead&) = delete;
    BackgroundRead& operator=(const BackgroundRead&) = delete;

    // Its outcome is no longer wanted: the statement is not run when the file is still being opened, and
    // what was read is let go on the reading thread.
    void abandon() { abandoned_ = true; }
    bool isFinished() const;
    // The outcome, once finished; taken once.
    Outcome take();

private:
    void run(const Reader& reader, const QString& sql, const std::function<void(QueryResult&)>& prepare);

    mutable std::mutex mutex_;
    Outcome outcome_;
    bool finished_ = false;
    std::atomic<bool> abandoned_{false};
    std::thread thread_;
};

} // namespace provider
