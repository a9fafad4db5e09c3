/*
 * Runs one Python child per reader and exchanges a line each way per file: the path goes down one
 * pipe, the verdict comes back up another. Each public function owns a static Checker, whose check
 * starts the child when none runs; start in turn calls check once as a probe. A timeout or a
 * broken pipe ends in stop, which clears the pid, so the following check spawns a fresh child.
 * Nothing here locks, so calls to one reader must not overlap.
 */
#include "PythonReaders.h"

#include <QFile>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fuzz {
namespace {

// Each reads a path from a line of stdin and answers "ok" or "error <why>" on a line of its own.
constexpr char kXlrdScript[] = R"(
import os, sys, xlrd
quiet = open(os.devnull, "w")
for line in sys.stdin:
    try:
        book = xlrd.open_workbook(line.rstrip("\n"), logfile=quiet, verbosity=0)
        for sheet in book.sheets():
            for r in range(sheet.nrows):
                sheet.row_values(r)
        answer = "ok"
    except Exception as e:
        answer = "error " + repr(e).replace("\n", " ")[:300]
    sys.stdout.write(answer + "\n")
    sys.stdout.flush()
)";

// openpyxl is handed an open file: given a name, it would refuse one that does not end in .xlsx.
constexpr char kOpenpyxlScript[] = R"(
import sys, warnings, openpyxl
warnings.simplefilter("ignore")
for line in sys.stdin:
    try:
        with open(line.rstrip("\n"), "rb") as f:
            book = openpyxl.load_workbook(f)
            # Loading parses every cell; walking the grid would cost its area, not its cells.
            for sheet in book.worksheets:
                sheet.calculate_dimension()
                list(sheet.merged_cells.ranges)
            list(book.defined_names)
        answer = "ok"
    except Exception as e:
        answer = "error " + repr(e).replace("\n", " ")[:300]
    sys.stdout.write(answer + "\n")
    sys.stdout.flush()
)";

class Checker {
public:
    Checker(const char* script, const char* package)
        : script_(script)
        , package_(package) {}
    ~Checker() { stop(); }

    ReaderVerdict check(const QString& path, QString* why, int seconds) {
        // start sets pid_ before its probe calls back into check, so the nested call finds a child
        // and does not start another.
        if (pid_ <= 0)
            start();
        const QByteArray line = QFile::encodeName(path) + '\n';
        // start has SIGPIPE ignored, so writing to a dead child fails here and becomes an
        // exception.
        if (::write(toChild_, line.constData(), size_t(line.size())) != line.size()) {
            stop();
            throw std::runtime_error(std::string(package_) + " stopped answering");
        }
        QByteArray answer;
        // A pipe may deliver the answer in parts; the newline marks its end.
        while (!answer.endsWith('\n')) {
            pollfd ready{fromChild_, POLLIN, 0};
            if (::poll(&ready, 1, seconds * 1000) <= 0) {
                // The child must go: its late answer would otherwise be read as the verdict on the
                // next file.
                stop();
                return ReaderVerdict::TimedOut;
            }
            char buffer[512];
            const ssize_t n = ::read(fromChild_, buffer, sizeof buffer);
            if (n <= 0) {
                stop();
                throw std::runtime_error(std::string(package_) + " stopped answering");
            }
            answer.append(buffer, n);
        }
        if (answer.startsWith("ok"))
            return ReaderVerdict::Reads;
        if (why)
            *why = QString::fromUtf8(answer.trimmed());
        return ReaderVerdict::Refuses;
    }

private:
    void start() {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0)
            throw std::runtime_error(std::string("cannot make pipes for ") + package_);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // Without these closes the child would hold the parent's ends too, and would not see its
        // stdin end when the parent closes toChild_.
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // Debian's own interpreter, whose modules the readers' packages install into (not one first on the
        // PATH).
        char python[] = "/usr/bin/python3";
        char dashC[] = "-c";
        char* argv[] = {python, dashC, const_cast<char*>(script_), nullptr};
        const int rc = posix_spawn(&pid_, python, &actions, nullptr, argv, environ);
        // The parent gives up its copies of the child's ends: while it held out[1], a dead child
        // would not show as end of file on fromChild_.
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
        // posix_spawn returns the error number itself, and the pid is not to be relied on after a
        // failure, hence the reset.
        if (rc != 0) {
            pid_ = 0;
            throw std::runtime_error(std::string("cannot start python3: ") + std::strerror(rc));
        }
        std::signal(SIGPIPE, SIG_IGN); // a checker that died is reported, not fatal
        // A first answer shows that the reader imports.
        bool answered = false;
        try {
            // The script imports before it reads stdin, so a refusal of this path proves that the
            // import worked; a failed import ends the child and check throws.
            answered = check(QStringLiteral("/nonexistent.xls"), nullptr, 30) == ReaderVerdict::Refuses;
        } catch (const std::runtime_error&) {
        }
        if (!answered)
            throw std::runtime_error(std::string("/usr/bin/python3 cannot import its reader (Debian: ") +
                                     package_ + ")");
    }

    // Does nothing without a child, so the destructor may follow an earlier stop. The kill comes
    // before waitpid, which would otherwise wait on a hung child.
    void stop() {
        if (pid_ > 0) {
            ::close(toChild_);
            ::close(fromChild_);
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = 0;
    }

    const char* script_;
    const char* package_;
    pid_t pid_ = 0;
    int toChild_ = -1;
    int fromChild_ = -1;
};

} // namespace

ReaderVerdict xlrdReads(const QString& path, QString* why, int seconds) {
    static Checker checker(kXlrdScript, "python3-xlrd");
    return checker.check(path, why, seconds);
}

ReaderVerdict openpyxlReads(const QString& path, QString* why, int seconds) {
    static Checker checker(kOpenpyxlScript, "python3-openpyxl");
    return checker.check(path, why, seconds);
}

} // namespace fuzz
