#include "provider/WorkbookPrefetch.h"

#include "formats/Open.h"
#include "provider/SqlEngine.h"
#include "provider/SqlText.h"
#include "provider/WorkbookConnection.h"
#include "provider/WorkbookQuery.h"
#include "book/Workbook.h"

#include <QFile>
#include <algorithm>
#include <sys/stat.h>

namespace provider {

bool WorkbookPrefetch::FileStamp::operator==(const FileStamp& other) const {
    const auto same = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return device == other.device && inode == other.inode && size == other.size &&
           same(modified, other.modified) && same(changed, other.changed);
}

std::optional<WorkbookPrefetch::FileStamp> WorkbookPrefetch::stampOf(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileStamp{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

PrefetchedWorkbook::PrefetchedWorkbook() = default;
PrefetchedWorkbook::PrefetchedWorkbook(PrefetchedWorkbook&&) noexcept = default;
PrefetchedWorkbook& PrefetchedWorkbook::operator=(PrefetchedWorkbook&&) noexcept = default;
PrefetchedWorkbook::~PrefetchedWorkbook() = default;

WorkbookPrefetch::WorkbookPrefetch(QStringList paths, QString tableName, bool firstRowHasNames, int threads)
    : paths_(std::move(paths))
    , tableName_(std::move(tableName))
    , firstRowHasNames_(firstRowHasNames)
    , threads_(std::max(1, threads))
    , slots_(static_cast<std::size_t>(paths_.size())) {
    const int count = std::min(std::max(1, threads), std::max(1, static_cast<int>(paths_.size())));
    for (int i = 0; i < count; ++i)
        workers_.emplace_back([this] { run(); });
}

int WorkbookPrefetch::defaultThreads() {
    // Reading is most of the work; the program's own thread does the rest on the side.
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

WorkbookPrefetch::~WorkbookPrefetch() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

WorkbookPrefetch::Slot WorkbookPrefetch::readOne(const QString& path) const {
    // On any failure the connection reads this file itself and reports what is wrong in its own words.
    Slot slot;
    slot.state = SlotState::Failed;
    const std::optional<FileStamp> stamp = stampOf(path);
    if (!stamp)
        return slot;
    try {
        PrefetchedWorkbook read;
        read.book = std::shared_ptr<book::Workbook>(formats::open(path));
        read.engine = std::make_unique<SqlEngine>(
            read.book, firstRowHasNames_,
            WorkbookFile{path, WorkbookConnection::readOnlyReasonOf(*read.book, path)});
        read.engine->answerInAdvance(selectAllFrom(tableName_), true, &WorkbookQuery::holdForFields);
        slot.read = std::move(read);
        slot.stamp = stamp;
        slot.state = SlotState::Ready;
    } catch (...) {
    }
    return slot;
}

void WorkbookPrefetch::run() {
    for (;;) {
        std::size_t index = 0;
        {
            std::unique_lock lock(mutex_);
            // The next file no thread has claimed, past those the reader skipped, within the bound ahead.
            const auto next = [&] { return std::max(next_, taken_); };
            // Small workbooks are read as far ahead as the budget goes (the reader may be busy connecting to
            // a database meanwhile); large ones one a thread.
            changed_.wait(lock, [&] {
                return stopping_ || next() >= slots_.size() ||
                       next() < taken_ + static_cast<std::size_t>(threads_) || heldBytes_ < kHeldBytes;
            });
            if (stopping_ || next() >= slots_.size())
                return;
            index = next();
            next_ = index + 1;
        }
        Slot slot = readOne(paths_[static_cast<qsizetype>(index)]);
        {
            std::lock_guard lock(mutex_);
            if (slots_[index].state == SlotState::Waiting) {
                heldBytes_ += slot.heldBytes();
                slots_[index] = std::move(slot);
            }
        }
        changed_.notify_all();
    }
}

WorkbookPrefetch::Slot WorkbookPrefetch::release(std::size_t index) {
    Slot slot = std::move(slots_[index]);
    heldBytes_ -= slot.heldBytes();
    slots_[index] = Slot{};
    slots_[index].state = SlotState::Gone;
    return slot;
}

std::optional<PrefetchedWorkbook> WorkbookPrefetch::take(const QString& path) {
    std::unique_lock lock(mutex_);
    std::size_t index = taken_;
    while (index < slots_.size() && paths_[static_cast<qsizetype>(index)] != path)
        ++index;
    if (index == slots_.size())
        return std::nullopt;
    for (std::size_t skipped = taken_; skipped < index; ++skipped)
        release(skipped);
    taken_ = index; // the reading thread skips what comes before, never this one
    changed_.notify_all();
    changed_.wait(lock, [&] { return slots_[index].state != SlotState::Waiting; });
    Slot slot = release(index);
    taken_ = index + 1;
    lock.unlock();
    changed_.notify_all(); // room for one more ahead

    if (slot.state != SlotState::Ready)
        return std::nullopt;
    if (stampOf(path) != slot.stamp)
        return std::nullopt; // changed since it was read
    return std::move(slot.read);
}

} // namespace provider
