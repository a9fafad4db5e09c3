#include "provider/BackgroundRead.h"

#include "provider/SqlEngine.h"
#include "provider/WorkbookPrefetch.h"

namespace provider {

BackgroundRead::BackgroundRead(Reader reader, QString sql, std::function<void(QueryResult&)> prepare,
                               std::function<void()> finished)
    : thread_([this, reader = std::move(reader), sql = std::move(sql), prepare = std::move(prepare),
               finished = std::move(finished)] { run(reader, sql, prepare, finished); }) {}

BackgroundRead::~BackgroundRead() {
    abandon();
    thread_.join();
}

void BackgroundRead::run(const Reader& reader, const QString& sql,
                         const std::function<void(QueryResult&)>& prepare,
                         const std::function<void()>& finished) {
    Outcome outcome;
    try {
        auto read = std::make_unique<PrefetchedWorkbook>(reader());
        if (!abandoned_) {
            outcome.result = read->engine->run(sql, {}, true);
            if (prepare)
                prepare(outcome.result);
        }
        outcome.read = std::move(read);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    {
        std::lock_guard lock(mutex_);
        outcome_ = std::move(outcome);
        finished_ = true;
    }
    if (finished)
        finished();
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
