/*
 * Runs one statement on its own thread and hands the result over through outcome_, which the mutex
 * guards together with finished_. The constructor starts run at once; the owner polls isFinished,
 * then calls take. Exceptions are caught in run and carried in the outcome, since one leaving the
 * thread would end the program.
 */
#include "provider/BackgroundRead.h"

#include "provider/SqlEngine.h"
#include "provider/WorkbookPrefetch.h"

namespace provider {

// thread_ is the last member declared, so the mutex, outcome and flags exist before run can touch
// them.
BackgroundRead::BackgroundRead(Reader reader, QString sql, std::function<void(QueryResult&)> prepare)
    : thread_([this, reader = std::move(reader), sql = std::move(sql), prepare = std::move(prepare)] {
        run(reader, sql, prepare);
    }) {}

BackgroundRead::~BackgroundRead() {
    abandon();
    thread_.join();
}

void BackgroundRead::run(const Reader& reader, const QString& sql,
                         const std::function<void(QueryResult&)>& prepare) {
    Outcome outcome;
    try {
        auto read = std::make_unique<PrefetchedWorkbook>(reader());
        if (!abandoned_) {
            outcome.result = read->engine->run(sql, {}, true);
            if (prepare)
                prepare(outcome.result);
        }
        // Moved in only once the statement and prepare have succeeded, so an outcome with an error
        // has no workbook.
        outcome.read = std::move(read);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    if (abandoned_)
        outcome = {}; // a large result dropped goes now, not when its owner next looks
    {
        std::lock_guard lock(mutex_);
        outcome_ = std::move(outcome);
        finished_ = true;
    }
}

bool BackgroundRead::isFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

BackgroundRead::Outcome BackgroundRead::take() {
    std::lock_guard lock(mutex_);
    return std::move(outcome_);
}

} // namespace provider
