#include "xlsx/SheetRuns.h"

#include "book/Sheet.h"
#include "xlsx/Package.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

namespace xlsx {

namespace {

// Ends the read in runs; the caller reads the part in one pass.
struct ReadInOnePass {};

// The cells of one run, in the order the part gives them.
struct RunCells {
    enum What : uint8_t { Value, Shared, Text, Blank };
    struct Entry {
        double value; // number, boolean, error code, shared string index or index into `texts`
        int32_t row;
        uint16_t col;
        What what;
        book::CellKind kind;
        uint16_t xf;
        bool formula;
    };
    std::vector<Entry> entries;
    std::vector<QString> texts;
    uint64_t textBytes = 0;
    size_t xmlBytes = 0;
};

class RunSink : public CellSink {
public:
    explicit RunSink(RunCells& cells)
        : cells_(cells) {}
    bool add(int row, int col, book::CellKind kind, double value, uint16_t xf, bool formula) override {
        return put(RunCells::Value, row, col, kind, value, xf, formula);
    }
    bool addSharedText(int row, int col, uint32_t index, uint16_t xf, bool formula) override {
        return put(RunCells::Shared, row, col, book::CellKind::Text, double(index), xf, formula);
    }
    bool addText(int row, int col, QString text, uint16_t xf, bool formula) override {
        if (!put(RunCells::Text, row, col, book::CellKind::Text, double(cells_.texts.size()), xf, formula))
            return false;
        cells_.texts.push_back(std::move(text));
        return true;
    }
    bool addBlank(int row, int col, uint16_t xf) override {
        return put(RunCells::Blank, row, col, book::CellKind::Empty, 0, xf, false);
    }

private:
    // The same grid the sheet builder keeps, so that a cell beyond it fails here, in the run.
    bool put(RunCells::What what, int row, int col, book::CellKind kind, double value, uint16_t xf,
             bool formula) {
        if (!book::kOpenXmlGrid.contains(row, col))
            return false;
        cells_.entries.push_back(RunCells::Entry{value, row, uint16_t(col), what, kind, xf, formula});
        return true;
    }
    RunCells& cells_;
};

// What a run of rows cut out of its part is parsed within: the namespaces declared around the rows, and the
// part's own one, so that its elements are told from those of other vocabularies as in the whole part.
struct RunScope {
    std::string open = "<run>";
    std::string ownNamespace;
};

RunCells parseRun(const SheetPartContext& context, const QString& sheetName, const std::string& part,
                  const RunScope& scope, std::string xml) {
    RunCells cells;
    cells.xmlBytes = xml.size();
    RunSink sink(cells);
    SheetHandler handler(context, sheetName, sink, SheetHandler::Mode::Rows);
    XmlParser parser(handler, context.package->path(), part, "UTF-8");
    parser.setOwnNamespace(scope.ownNamespace);
    static constexpr std::string_view close = "</run>";
    parser.feed(scope.open.data(), scope.open.size());
    // In slices: expat copies what it is given into a buffer of its own, which would otherwise be as large
    // as the run on every parse thread.
    constexpr size_t kSlice = 64 * 1024;
    for (size_t at = 0; at < xml.size(); at += kSlice)
        parser.feed(xml.data() + at, std::min(kSlice, xml.size() - at));
    parser.feed(close.data(), close.size());
    parser.finish();
    cells.textBytes = handler.textBytes();
    return cells;
}

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

// Whether `text` up to `end` ends with the start of a tag of `name`: "<name" or "<prefix:name", or "</name",
// "</prefix:name" when `closing`.
bool endsWithTag(std::string_view text, size_t end, std::string_view name, bool closing) {
    if (end < name.size() || text.substr(end - name.size(), name.size()) != name)
        return false;
    size_t i = end - name.size();
    if (i > 0 && text[i - 1] == ':') {
        --i;
        while (i > 0 && isNameChar(text[i - 1]))
            --i;
    }
    return closing ? i >= 2 && text[i - 1] == '/' && text[i - 2] == '<' : i >= 1 && text[i - 1] == '<';
}

// Just past the last </row> of `text`, or 0 when it holds none.
size_t afterLastRow(std::string_view text) {
    for (size_t at = text.rfind("row>"); at != std::string_view::npos && at > 0; at = text.rfind("row>", at - 1))
        if (endsWithTag(text, at + 3, "row", true))
            return at + 4;
    return 0;
}

// Just past a plain <sheetData> (or <x:sheetData>) start tag found from `from` on, or 0 when there is none yet.
size_t afterSheetDataStart(std::string_view text, size_t from) {
    for (size_t at = text.find("sheetData>", from); at != std::string_view::npos;
         at = text.find("sheetData>", at + 1))
        if (endsWithTag(text, at + 9, "sheetData", false))
            return at + 10;
    return 0;
}

// Runs are parsed as UTF-8: a part that declares another encoding, or starts with anything but a tag (a
// byte order mark of UTF-16), is read in one pass.
bool isUtf8(std::string_view head) {
    if (head.starts_with("\xEF\xBB\xBF"))
        head.remove_prefix(3);
    if (!head.starts_with("<"))
        return false;
    if (!head.starts_with("<?xml"))
        return true;
    const std::string_view declaration = head.substr(0, head.find("?>"));
    const size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return true;
    std::string value(declaration.substr(at + 8));
    value.erase(std::remove_if(value.begin(), value.end(), [](char c) { return c == ' ' || c == '='; }),
                value.end());
    std::transform(value.begin(), value.end(), value.begin(), [](char c) { return char(std::tolower(c)); });
    return value.starts_with("\"utf-8\"") || value.starts_with("'utf-8'");
}

class RowRuns {
public:
    RowRuns(const SheetPartContext& context, const std::string& part, const QString& sheetName, CellSink& out,
            int threads)
        : context_(context)
        , part_(part)
        , sheetName_(sheetName)
        , out_(out)
        , threads_(size_t(threads))
        , envelope_(context, sheetName, out, SheetHandler::Mode::Whole)
        , parser_(envelope_, context.package->path(), part) {}

    ~RowRuns() {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
            queue_.clear();
        }
        changed_.notify_all();
        for (std::thread& worker : workers_)
            worker.join();
    }
    RowRuns(const RowRuns&) = delete;
    RowRuns& operator=(const RowRuns&) = delete;

    void feed(const char* data, size_t size) {
        pending_.append(data, size);
        if (!inRows_) {
            // Searched again from a little before where the last search ended, for a tag cut between pieces.
            const size_t start = afterSheetDataStart(pending_, headSearched_);
            headSearched_ = pending_.size() > 64 ? pending_.size() - 64 : 0;
            if (start == 0) {
                // The cells come late or not at all: not worth holding more of the part for.
                if (pending_.size() > kHeadLimit)
                    throw ReadInOnePass();
                return;
            }
            if (!isUtf8(pending_))
                throw ReadInOnePass();
            parser_.feed(pending_.data(), start);
            if (envelope_.metCells())
                throw ReadInOnePass();
            scope_.open = "<run" + parser_.scopeDeclarations() + ">";
            scope_.ownNamespace = parser_.ownNamespace();
            envelope_.setMode(SheetHandler::Mode::Envelope);
            pending_.erase(0, start);
            inRows_ = true;
        }
        while (pending_.size() >= context_.runBytes) {
            const std::string_view text(pending_);
            size_t cut = afterLastRow(text.substr(0, context_.runBytes));
            if (cut == 0)
                cut = afterLastRow(text); // a row longer than a run
            if (cut == 0) {
                if (pending_.size() > kRunLimit)
                    throw ReadInOnePass(); // no row ends here: nothing to cut at
                return;
            }
            dispatch(cut);
        }
    }

    void finish() {
        if (!inRows_)
            throw ReadInOnePass(); // no rows: one pass reads what there is
        if (const size_t cut = afterLastRow(pending_))
            dispatch(cut);
        while (taken_ < dispatched_)
            takeFront();
        parser_.feed(pending_.data(), pending_.size());
        parser_.finish();
    }

    const ColumnLayout& columns() const { return envelope_.columns(); }

private:
    static constexpr size_t kHeadLimit = 16u << 20;
    static constexpr size_t kRunLimit = 8u << 20;

    // Runs wait in a queue for the parse threads, a couple more than there are threads so that none waits
    // for the next while the oldest is being taken; that bounds the memory held in runs.
    void dispatch(size_t cut) {
        std::string xml = pending_.substr(0, cut);
        pending_.erase(0, cut);
        while (dispatched_ - taken_ >= threads_ + 2)
            takeFront();
        if (workers_.empty())
            for (size_t i = 0; i < threads_; ++i)
                workers_.emplace_back([this] { parseQueued(); });
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(Run{dispatched_++, std::move(xml)});
        }
        changed_.notify_all();
    }

    void parseQueued() {
        for (;;) {
            Run run;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return closing_ || !queue_.empty(); });
                if (closing_)
                    return;
                run = std::move(queue_.front());
                queue_.pop_front();
            }
            Parsed parsed;
            try {
                parsed.cells = parseRun(context_, sheetName_, part_, scope_, std::move(run.xml));
            } catch (...) {
                parsed.error = std::current_exception();
            }
            {
                std::lock_guard lock(mutex_);
                parsed_.emplace(run.index, std::move(parsed));
            }
            changed_.notify_all();
        }
    }

    // The oldest run's cells, into the sink in order.
    void takeFront() {
        Parsed parsed;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return parsed_.count(taken_) > 0; });
            auto it = parsed_.find(taken_);
            parsed = std::move(it->second);
            parsed_.erase(it);
            ++taken_;
        }
        if (parsed.error)
            std::rethrow_exception(parsed.error);
        RunCells& cells = parsed.cells;
        envelope_.addTextBytes(cells.textBytes);
        for (const RunCells::Entry& e : cells.entries) {
            switch (e.what) {
            case RunCells::Value:
                out_.add(e.row, e.col, e.kind, e.value, e.xf, e.formula);
                break;
            case RunCells::Shared:
                out_.addSharedText(e.row, e.col, uint32_t(e.value), e.xf, e.formula);
                break;
            case RunCells::Text:
                out_.addText(e.row, e.col, std::move(cells.texts[size_t(e.value)]), e.xf, e.formula);
                break;
            case RunCells::Blank:
                out_.addBlank(e.row, e.col, e.xf);
                break;
            }
        }
        if (firstRun_ && cells.xmlBytes > 0) {
            // The first run tells how many cells the part holds, near enough to size the store once; pages
            // reserved and never written cost no memory.
            firstRun_ = false;
            const double perByte = double(cells.entries.size()) / double(cells.xmlBytes);
            const double estimate = double(context_.partBytes) * perByte * 1.1 + 1024.0;
            out_.reserve(size_t(std::min(estimate, double(context_.partBytes / 16))));
        }
    }

    const SheetPartContext& context_;
    const std::string& part_;
    const QString& sheetName_;
    CellSink& out_;
    const size_t threads_;
    SheetHandler envelope_;
    XmlParser parser_;
    RunScope scope_; // set before the first run goes to the parse threads
    std::string pending_;
    size_t headSearched_ = 0;
    struct Run {
        size_t index = 0;
        std::string xml;
    };
    struct Parsed {
        RunCells cells;
        std::exception_ptr error;
    };
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Run> queue_;
    std::map<size_t, Parsed> parsed_; // by run index, until taken in order
    size_t dispatched_ = 0, taken_ = 0;
    bool closing_ = false;
    std::vector<std::thread> workers_; // joined by the destructor, before the rest goes
    bool inRows_ = false, firstRun_ = true;
};

} // namespace

bool readSheetPartInRuns(const SheetPartContext& context, const std::string& part, const QString& sheetName,
                         CellSink& out, ColumnLayout& columns) {
    int threads = context.parseThreads;
    if (threads <= 0) {
        // One processor is left to inflating and cutting where there are several, but never fewer than two
        // parse threads: on two processors two of them still read a sheet in two thirds of one pass's time.
        const int processors = int(std::thread::hardware_concurrency());
        threads = processors < 2 ? 1 : std::clamp(processors - 1, 2, 4);
    }
    if (threads < 2 || context.partBytes < 4 * uint64_t(context.runBytes))
        return false;
    try {
        RowRuns runs(context, part, sheetName, out, threads);
        context.package->streamAhead(part, [&](const char* data, size_t size) { runs.feed(data, size); });
        runs.finish();
        columns = runs.columns();
        return true;
    } catch (...) {
        return false; // the one pass gives the error, where it lies
    }
}

} // namespace xlsx
