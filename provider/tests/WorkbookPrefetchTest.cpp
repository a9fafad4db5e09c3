#include "provider/WorkbookPrefetch.h"

#include "Fixtures.h"
#include "provider/SqlText.h"
#include "provider/WorkbookQuery.h"
#include "testsupport/TestPaths.h"
#include "xls/writer/WorkbookBuilder.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace provider;
using namespace Qt::StringLiterals;

namespace {

const QString kTable = u"Week$"_s;

// A "Week" sheet whose rows, column types and neighbouring sheets differ with `variant`, so that a
// workbook shown for another reads differently. `first` is the first row's name.
void writeWeekBook(const QString& path, int variant, const QString& first = u"Ann"_s) {
    xls::WorkbookBuilder b;
    const int week = b.addSheet(u"Week"_s);
    const char* headers[] = {"Name", "Hours", "When", "Paid", "Sales"};
    for (int c = 0; c < 5; ++c)
        b.setText(week, 0, c, QString::fromLatin1(headers[c]));
    for (int r = 1; r <= 2 + variant; ++r) {
        b.setText(week, r, 0, r == 1 ? first : u"n%1-%2"_s.arg(variant).arg(r));
        if (variant % 2 == 1 && r == 2)
            b.setText(week, r, 1, u"absent"_s); // a text among numbers: the column is read as text
        else
            b.setNumber(week, r, 1, variant * 10 + r + 0.25);
        b.setDate(week, r, 2, QDate(2006, 1 + variant, r));
        b.setBoolean(week, r, 3, (r + variant) % 2 == 0);
        b.setCurrency(week, r, 4, variant * 100 + r * 1.5);
    }
    if (variant % 2 == 0)
        b.addSheet(u"Notes%1"_s.arg(variant));
    b.save(path);
}

// Everything a query shows of the week table, or what went wrong: two readings of a file agree when
// these lines agree.
QStringList shown(WorkbookConnection& connection, const QString& path, bool header = true) {
    QStringList lines;
    try {
        fixtures::openConnection(connection, path, header);
        WorkbookQuery query(connection);
        query.setSql(selectAllFrom(kTable));
        query.open();
        lines << connection.tableNames().join(u',') << (query.canModify() ? u"modifiable"_s : u"read-only"_s);
        QStringList fields;
        for (int f = 0; f < query.fieldCount(); ++f)
            fields << u"%1:%2"_s.arg(query.field(f).name(), QString::number(static_cast<int>(query.field(f).type())));
        lines << fields.join(u',');
        for (query.first(); !query.eof(); query.next()) {
            QStringList values;
            for (int f = 0; f < query.fieldCount(); ++f)
                values << QString::fromLatin1(query.field(f).value().typeName()) + u'=' +
                              query.field(f).asString();
            lines << values.join(u'|');
        }
    } catch (const std::exception& error) {
        lines << u"error: "_s + QString::fromUtf8(error.what());
    }
    return lines;
}

// Counts how often each file of a folder was read (opened and closed again without writing): a test
// learns that a file was read ahead, and that the connection did not read it a second time.
class FileReads {
public:
    explicit FileReads(const QString& folder)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(fd_, 0);
        // Opens are watched too, though not counted: the kernel merges an event into an identical one
        // still unread, so two reads in a row would otherwise count as one.
        EXPECT_GE(inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN | IN_CLOSE_NOWRITE),
                  0);
    }
    ~FileReads() { ::close(fd_); }
    FileReads(const FileReads&) = delete;
    FileReads& operator=(const FileReads&) = delete;

    int count(const QString& path) {
        drain();
        return counts_.value(QFileInfo(path).fileName());
    }
    void reset() {
        drain();
        counts_.clear();
    }
    // Whether `path` has been read `times` times within a few seconds.
    bool waitFor(const QString& path, int times) {
        const QDeadlineTimer deadline(10000);
        while (count(path) < times) {
            if (deadline.hasExpired())
                return false;
            pollfd ready{fd_, POLLIN, 0};
            ::poll(&ready, 1, 50);
        }
        return true;
    }

private:
    void drain() {
        alignas(inotify_event) char buffer[4096];
        ssize_t size;
        while ((size = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && (event->mask & IN_CLOSE_NOWRITE))
                    ++counts_[QString::fromLocal8Bit(event->name)];
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    int fd_;
    QHash<QString, int> counts_;
};

class Prefetch : public testing::Test {
protected:
    QString file(const QString& name) const { return scratch.file(name); }
    QString week(int variant) const {
        const QString path = file(u"week%1.xls"_s.arg(variant));
        if (!QFileInfo::exists(path))
            writeWeekBook(path, variant);
        return path;
    }

    testsupport::ScratchDir scratch;
    FileReads reads{scratch.path()};
    WorkbookConnection plain; // never lent a prefetch: what reading the file shows
};

} // namespace

TEST_F(Prefetch, EachFileShowsWhatReadingItShowsAndIsReadOnce) {
    // What cannot be shown is reported as the connection reports it without a prefetch, and the files after
    // it still come from the prefetch.
    const QString notAWorkbook = file(u"notes.xls"_s);
    {
        QFile text(notAWorkbook);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write(QByteArray("Name\tHours\nAnn\t1\n").repeated(200));
    }
    const QString truncated = file(u"truncated.xls"_s);
    {
        QFile whole(week(7));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        QFile cut(truncated);
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(whole.readAll().left(static_cast<qsizetype>(whole.size() / 2)));
    }
    const QString noWeek = file(u"noweek.xls"_s);
    {
        xls::WorkbookBuilder b;
        b.setText(b.addSheet(u"Other"_s), 0, 0, u"Name"_s);
        b.save(noWeek);
    }
    const QStringList list{week(0),   notAWorkbook, week(1), file(u"missing.xls"_s),
                           truncated, week(2),      noWeek,  week(3)};

    std::vector<QStringList> expected;
    QHash<QString, int> readsEach;
    for (const QString& path : list) {
        reads.reset();
        expected.push_back(shown(plain, path));
        readsEach[path] = reads.count(path);
    }
    for (const QString& broken : {notAWorkbook, truncated, noWeek, file(u"missing.xls"_s)})
        ASSERT_TRUE(expected[static_cast<size_t>(list.indexOf(broken))].last().startsWith(u"error: "_s))
            << broken.toStdString();

    reads.reset();
    {
        WorkbookPrefetch prefetch(list, kTable, true);
        WorkbookConnection connection;
        connection.setPrefetch(&prefetch);
        for (qsizetype i = 0; i < list.size(); ++i)
            EXPECT_EQ(shown(connection, list[i]), expected[static_cast<size_t>(i)]) << list[i].toStdString();
    }
    for (int variant = 0; variant < 4; ++variant)
        EXPECT_EQ(reads.count(week(variant)), readsEach[week(variant)])
            << "week" << variant << " read again after it was read ahead";
}

TEST_F(Prefetch, FilesOpenedOutOfOrderOrOffTheListAreReadThemselves) {
    const QString offList = week(9);
    const QStringList list{week(0), week(1), week(2), week(3), week(4)};
    // {file, header row}: ahead of the list, back to a file skipped, off the list, with another header
    // setting than the prefetch's, then on again in order.
    const std::pair<QString, bool> steps[] = {
        {week(2), true}, {week(0), true}, {offList, true}, {week(3), false},
        {week(3), true}, {week(1), true}, {week(4), true}, {week(2), true},
    };
    std::vector<QStringList> expected;
    for (const auto& [path, header] : steps)
        expected.push_back(shown(plain, path, header));
    const int oneReading = reads.count(week(4));
    reads.reset();

    WorkbookPrefetch prefetch(list, kTable, true);
    WorkbookConnection connection;
    connection.setPrefetch(&prefetch);
    for (size_t i = 0; i < std::size(steps); ++i) {
        const auto& [path, header] = steps[i];
        // Back in order after the jumps, the next file is read ahead again.
        if (path == week(4)) {
            ASSERT_TRUE(reads.waitFor(path, oneReading)) << "never read ahead";
        }
        EXPECT_EQ(shown(connection, path, header), expected[i])
            << "step " << i << ": " << QFileInfo(path).fileName().toStdString();
    }
    EXPECT_EQ(reads.count(week(4)), oneReading) << "taken from the prefetch, not read again";
}

TEST_F(Prefetch, AFileChangedAfterItWasReadAheadIsReadAgain) {
    // {how the file changes, whether its size changes}: a new size, or the same size with a new time.
    for (const bool sameSize : {false, true}) {
        SCOPED_TRACE(sameSize ? "same size, later time" : "another size");
        const QString before = file(u"before%1.xls"_s.arg(sameSize));
        const QString changing = file(u"changing%1.xls"_s.arg(sameSize));
        writeWeekBook(before, 0);
        writeWeekBook(changing, 1);
        const QStringList old = shown(plain, changing);
        reads.reset();

        WorkbookPrefetch prefetch({before, changing}, kTable, true);
        WorkbookConnection connection;
        connection.setPrefetch(&prefetch);
        EXPECT_EQ(shown(connection, before), shown(plain, before));
        ASSERT_TRUE(reads.waitFor(changing, 1)) << "never read ahead";

        const QDateTime modified = QFileInfo(changing).lastModified();
        const qint64 size = QFileInfo(changing).size();
        if (sameSize) {
            writeWeekBook(changing, 1, u"Zed"_s);
            ASSERT_EQ(QFileInfo(changing).size(), size);
            QFile touched(changing);
            ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
            ASSERT_TRUE(touched.setFileTime(modified.addSecs(2), QFileDevice::FileModificationTime));
        } else {
            writeWeekBook(changing, 3);
            ASSERT_NE(QFileInfo(changing).size(), size);
        }
        const QStringList now = shown(plain, changing);
        ASSERT_NE(now, old);
        EXPECT_EQ(shown(connection, changing), now);
    }
}

TEST_F(Prefetch, EndingWithFilesLeftUnreadNeitherHangsNorHarmsWhatWasTaken) {
    const QStringList list{week(0), week(1), week(2), week(3), week(4)};
    // Ended at once, most likely while files are being read on every thread.
    { WorkbookPrefetch prefetch(list + list + list, kTable, true, 8); }
    reads.reset();

    auto prefetch = std::make_unique<WorkbookPrefetch>(list, kTable, true);
    WorkbookConnection connection;
    connection.setPrefetch(prefetch.get());
    EXPECT_EQ(shown(connection, week(0)), shown(plain, week(0)));
    ASSERT_TRUE(reads.waitFor(week(2), 1));
    connection.setPrefetch(nullptr);
    prefetch.reset();

    // The workbook taken lives on with the connection; the next file is read as usual.
    EXPECT_EQ(connection.execute(selectAllFrom(kTable)).rows.size(), 2u);
    EXPECT_EQ(shown(connection, week(1)), shown(plain, week(1)));
}
