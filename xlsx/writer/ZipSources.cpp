/*
 * Connects libzip to a FILE it writes a new archive to, and to producers whose output it reads as
 * an entry. libzip pulls data while a producer pushes it, so ProducedPart runs the producer on its
 * own thread and passes pieces through a bounded queue. Opening the source starts the thread,
 * reading drains the queue, and closing stops and joins it. One mutex and one condition variable
 * guard the queue and the done, stop and error fields for both sides. An exception of the producer
 * is kept for error(), as libzip only carries its own codes.
 */
#include "xlsx/writer/ZipSources.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <zip.h>

namespace xlsx::writer {

namespace {

struct FileTarget {
    FILE* file;
    zip_error_t error;
};

// Answers libzip's commands for the output. A failure returns -1 and leaves its code in
// target->error, which libzip then fetches with ZIP_SOURCE_ERROR.
zip_int64_t fileTargetCall(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* target = static_cast<FileTarget*>(userdata);
    auto fail = [target](int zipCode) {
        zip_error_set(&target->error, zipCode, errno);
        return zip_int64_t(-1);
    };
    switch (command) {
    case ZIP_SOURCE_SUPPORTS:
        // The list of commands is variadic and must end with -1.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                              ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                              ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
    case ZIP_SOURCE_STAT:
        // No archive there yet: libzip starts a new one.
        zip_error_set(&target->error, ZIP_ER_READ, ENOENT);
        return -1;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&target->error, data, length);
    case ZIP_SOURCE_BEGIN_WRITE:
        return std::fseek(target->file, 0, SEEK_SET) == 0 ? 0 : fail(ZIP_ER_SEEK);
    case ZIP_SOURCE_WRITE:
        return std::fwrite(data, 1, size_t(length), target->file) == size_t(length) ? zip_int64_t(length)
                                                                                     : fail(ZIP_ER_WRITE);
    case ZIP_SOURCE_SEEK_WRITE: {
        auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &target->error);
        if (!args)
            return -1;
        return ::fseeko(target->file, off_t(args->offset), args->whence) == 0 ? 0 : fail(ZIP_ER_SEEK);
    }
    case ZIP_SOURCE_TELL_WRITE: {
        const off_t at = ::ftello(target->file);
        return at >= 0 ? zip_int64_t(at) : fail(ZIP_ER_TELL);
    }
    case ZIP_SOURCE_COMMIT_WRITE:
        // Flushing here makes a failed write of buffered bytes fail the commit. The file stays
        // open for its owner.
        return std::fflush(target->file) == 0 ? 0 : fail(ZIP_ER_WRITE);
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE:
        return 0; // the file is the caller's, who throws it away
    case ZIP_SOURCE_FREE:
        // libzip sends this last, so the target goes here and nowhere else once the source exists.
        zip_error_fini(&target->error);
        delete target;
        return 0;
    default: // nothing is read back from a new archive
        zip_error_set(&target->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// Thrown through the producer when the reading side went away.
struct Stopped {};

} // namespace

zip_source* fileTarget(FILE* file) {
    auto* target = new FileTarget{file, {}};
    zip_error_init(&target->error);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(fileTargetCall, target, &error);
    zip_error_fini(&error);
    // Without a source no ZIP_SOURCE_FREE will come, so the target is released here. The caller
    // gets null, and the FILE is still the caller's.
    if (!source) {
        zip_error_fini(&target->error);
        delete target;
    }
    return source;
}

// Memory stays bounded: 8 queued pieces of 256 KiB, one being filled and one being read make about
// 2.5 MiB, however large the part is.
struct ProducedPart::State {
    static constexpr size_t kPieceBytes = 256 * 1024;
    static constexpr size_t kPiecesAhead = 8;

    PartProducer producer;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> pieces;
    bool done = false, stop = false;
    std::exception_ptr error;
    std::thread thread;
    std::string reading; // the piece being read, from `readAt`
    size_t readAt = 0;
    zip_error_t zipError;

    void start() {
        // Assigning to a std::thread that is still joinable would end the program. Once it is
        // joined, the fields below can be reset without the lock. Each opening runs the producer
        // again from the start, so it must be able to repeat its output.
        finishThread();
        pieces.clear();
        reading.clear();
        readAt = 0;
        done = stop = false;
        error = nullptr;
        thread = std::thread([this] { run(); });
    }

    void run() {
        std::string piece;
        auto push = [this, &piece] {
            std::unique_lock lock(mutex);
            // Waits while the queue is full. stop is part of the condition because a reader that
            // has left would never make room.
            changed.wait(lock, [&] { return pieces.size() < kPiecesAhead || stop; });
            if (stop)
                throw Stopped();
            pieces.push_back(std::move(piece));
            changed.notify_all();
        };
        try {
            // Pieces of one size, each allocated once: the queue's memory is known whatever the producer gives.
            producer([&](const char* data, size_t size) {
                while (size > 0) {
                    if (piece.capacity() < kPieceBytes)
                        piece.reserve(kPieceBytes);
                    const size_t n = std::min(size, kPieceBytes - piece.size());
                    piece.append(data, n);
                    data += n;
                    size -= n;
                    if (piece.size() == kPieceBytes) {
                        push();
                        // The old string was moved into the queue; a fresh one gets its own
                        // allocation on the next round.
                        piece = std::string();
                    }
                }
            });
            // The last piece is usually shorter than the rest and is pushed only when the producer
            // returns normally.
            if (!piece.empty())
                push();
        } catch (const Stopped&) {
        } catch (...) {
            std::lock_guard lock(mutex);
            // Stored before done is set, so a reader that finds the queue empty and done set sees
            // the error as well.
            error = std::current_exception();
        }
        std::lock_guard lock(mutex);
        done = true;
        changed.notify_all();
    }

    // Does nothing when no thread was started or it was joined already, so close, reopening and
    // the destructor can all call it. A producer notices the stop only at its next push, and the
    // join waits until then.
    void finishThread() {
        if (!thread.joinable())
            return;
        {
            std::lock_guard lock(mutex);
            // Set under the lock, so the producer cannot miss the wake-up between testing its
            // condition and going to sleep. The lock is released before the join, as the thread
            // needs it to finish.
            stop = true;
            changed.notify_all();
        }
        thread.join();
    }

    // Fills the whole buffer unless the data ends, and 0 means the end. A read of 300 KiB takes a
    // full 256 KiB piece and 44 KiB of the next, where readAt then stands. Only the reading side
    // touches reading and readAt, so the copy needs no lock.
    zip_int64_t read(char* data, size_t length) {
        size_t given = 0;
        while (given < length) {
            if (readAt == reading.size()) {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return !pieces.empty() || done; });
                // Queued pieces are handed out before a failure is reported. The failure then
                // fails the whole call, even when part of the buffer was filled.
                if (pieces.empty()) {
                    if (error) {
                        zip_error_set(&zipError, ZIP_ER_INTERNAL, 0);
                        return -1;
                    }
                    break;
                }
                reading = std::move(pieces.front());
                pieces.pop_front();
                readAt = 0;
                changed.notify_all();
            }
            const size_t n = std::min(length - given, reading.size() - readAt);
            std::memcpy(data + given, reading.data() + readAt, n);
            given += n;
            readAt += n;
        }
        return zip_int64_t(given);
    }
};

namespace {

zip_int64_t producedCall(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* state = static_cast<ProducedPart::State*>(userdata);
    switch (command) {
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
    case ZIP_SOURCE_OPEN:
        state->start();
        return 0;
    case ZIP_SOURCE_READ:
        return state->read(static_cast<char*>(data), size_t(length));
    case ZIP_SOURCE_CLOSE:
        // After the join no thread changes the error any more, and it stays readable until the
        // source is opened again.
        state->finishThread();
        return 0;
    case ZIP_SOURCE_STAT: {
        // Nothing is known before the part is made; libzip counts and checks as it reads.
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &state->zipError);
        if (!st)
            return -1;
        // Leaves every field marked as unknown, the size included.
        zip_stat_init(st);
        return 0;
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&state->zipError, data, length);
    case ZIP_SOURCE_FREE:
        return 0; // the state is the ProducedPart's
    default:
        zip_error_set(&state->zipError, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

ProducedPart::ProducedPart(PartProducer producer)
    : state_(std::make_unique<State>()) {
    state_->producer = std::move(producer);
    zip_error_init(&state_->zipError);
}

// The thread must be joined before the state goes, as it uses the queue and the mutex to its end.
ProducedPart::~ProducedPart() {
    state_->finishThread();
    zip_error_fini(&state_->zipError);
}

// The source borrows the state, so this object must outlive libzip's use of it, which lasts until
// the archive is closed or discarded.
zip_source* ProducedPart::source(zip* archive) {
    return zip_source_function(archive, producedCall, state_.get());
}

std::exception_ptr ProducedPart::error() const {
    // Locked because the producer's thread may still be running and about to store its exception.
    std::lock_guard lock(state_->mutex);
    return state_->error;
}

} // namespace xlsx::writer
