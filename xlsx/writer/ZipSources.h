#pragma once
// Two libzip sources of the writer's own: a target that writes an archive into an open file, so that a new
// package never lies whole in memory, and a part whose content a producer makes while libzip deflates it,
// a bounded queue of pieces between them.

#include "xlsx/writer/SpliceStream.h"

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>

struct zip;
struct zip_source;

namespace xlsx::writer {

// An archive written into `file` (seekable, from its start), which stays open and the caller's. For
// zip_open_from_source(..., ZIP_CREATE | ZIP_TRUNCATE, ...); nullptr when libzip has no memory.
zip_source* fileTarget(FILE* file);

// Makes a part's whole content, piece by piece, into the sink it is given. It runs on a thread of its own
// while libzip reads, so it must not touch what the thread that closes the archive uses meanwhile.
using PartProducer = std::function<void(const ByteSink& sink)>;

// A source for zip_file_add whose bytes come from `producer`. What the producer throws ends the read with an
// error, and is kept: after zip_close fails, error() gives it.
class ProducedPart {
public:
    explicit ProducedPart(PartProducer producer);
    ~ProducedPart(); // stops and waits for the producer
    ProducedPart(const ProducedPart&) = delete;
    ProducedPart& operator=(const ProducedPart&) = delete;

    // A new source over this part, for `archive`; this object must outlive it.
    zip_source* source(zip* archive);
    std::exception_ptr error() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace xlsx::writer
