// Runs the built quillet-transfer command as a user would, on the embedded catalog in a scratch data folder.
#include "WeeklyBooks.h"
#include "testsupport/TestPaths.h"
#include "testsupport/ToolRun.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using quillettest::WeeklyBook;
using quillettest::weekRow;
using testsupport::ToolRun;

namespace {

class QuilletTransferTool : public testing::Test {
protected:
    ToolRun transfer(const QString& folder, const QString& driveA = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!driveA.isEmpty())
            env.insert(QStringLiteral("WB_DRIVE_A"), driveA);
        env.remove(QStringLiteral("QUILLET_DB_HOST"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.path());
        // QUILLET_TRANSFER names another build of the command: scripts/test.sh runs its ThreadSanitizer
        // build.
        const QString other = qEnvironmentVariable("QUILLET_TRANSFER");
        return testsupport::runTool(other.isEmpty() ? QStringLiteral(QUILLET_TRANSFER_PATH) : other, {folder},
                                    env);
    }

    // Staff_Name and Total_Sales of every row in the catalog, in name and week order.
    QStringList catalogRows() const {
        QStringList rows;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
            db.setDatabaseName(dataHome.file(QStringLiteral("workbooks/Quillet.sqlite")));
            EXPECT_TRUE(db.open());
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(QStringLiteral(
                "SELECT Staff_Name, Total_Sales FROM Sales_Analysis ORDER BY Staff_Name, Week_Commencing")));
            while (query.next())
                rows << query.value(0).toString() + u' ' + query.value(1).toString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("probe"));
        return rows;
    }

    void saveBook(const QString& name, double mondaySales) const {
        WeeklyBook book;
        book.rows.push_back(
            weekRow(QDate(2006, 1, 2), {mondaySales, 1, 0, 0, 0, 0, 0}, {8, 8, 0, 0, 0, 0, 0}));
        book.rows.push_back(weekRow(QDate(2006, 1, 9), {0.5, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0}));
        if (name.endsWith(QStringLiteral(".xlsx")))
            book.saveOpenXml(books.file(name));
        else
            book.save(books.file(name));
    }

    testsupport::ScratchDir dataHome;
    testsupport::ScratchDir books;
};

} // namespace

TEST_F(QuilletTransferTool, EmptiesTheTableThenSendsEveryWorkbooksRows) {
    saveBook(QStringLiteral("b; week.xls"), 10);
    saveBook(QStringLiteral("A week.xls"), 2.25);
    for (int run = 0; run < 2; ++run) { // a second run replaces the first one's rows
        const ToolRun result = transfer(books.path());
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_EQ(result.out.trimmed(), QStringLiteral("2 workbooks, 4 rows into Sales_Analysis"));
        EXPECT_EQ(catalogRows(),
                  (QStringList{QStringLiteral("A week.xls 3.2500"), QStringLiteral("A week.xls 0.5000"),
                               QStringLiteral("b; week.xls 11.0000"), QStringLiteral("b; week.xls 0.5000")}));
    }
}

TEST_F(QuilletTransferTool, TakesOpenXmlWorkbooksBesideXlsOnes) {
    saveBook(QStringLiteral("b week.xlsx"), 10);
    saveBook(QStringLiteral("A week.xls"), 2.25);
    const ToolRun result = transfer(books.path());
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out.trimmed(), QStringLiteral("2 workbooks, 4 rows into Sales_Analysis"));
    EXPECT_EQ(catalogRows(),
              (QStringList{QStringLiteral("A week.xls 3.2500"), QStringLiteral("A week.xls 0.5000"),
                           QStringLiteral("b week.xlsx 11.0000"), QStringLiteral("b week.xlsx 0.5000")}));
}

TEST_F(QuilletTransferTool, AnErrorNamesTheWorkbookAndColumnAndLeavesTheTableAsItWas) {
    saveBook(QStringLiteral("a.xls"), 1);
    ASSERT_EQ(transfer(books.path()).exitCode, 0);
    const QStringList before = catalogRows();
    ASSERT_EQ(before.size(), 2);
    WeeklyBook broken;
    broken.headings.removeAll(QStringLiteral("Wed Sales"));
    broken.rows.push_back(QVariantList(broken.headings.size(), 1.0));
    broken.save(books.file(QStringLiteral("b.xls")));

    const ToolRun result = transfer(books.path());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.contains(QStringLiteral("b.xls"))) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains(QStringLiteral("Wed Sales"))) << result.err.toStdString();
    EXPECT_EQ(catalogRows(), before);

    const ToolRun empty = transfer(dataHome.path());
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_TRUE(empty.err.contains(QStringLiteral("No *.xls, *.xlsx or *.xlsm workbooks"))) << empty.err.toStdString();
}

// A workbook listed and then gone (here a link to nothing, which the folder lists as a file) costs the
// transfer, not the salesperson's rows: the table keeps what it held.
TEST_F(QuilletTransferTool, AListedWorkbookThatCannotBeReadLeavesTheTableAsItWas) {
    for (const char* name : {"a.xls", "b.xls", "c.xls"})
        saveBook(QString::fromLatin1(name), 1);
    ASSERT_EQ(transfer(books.path()).exitCode, 0);
    const QStringList before = catalogRows();
    ASSERT_EQ(before.size(), 6);
    ASSERT_TRUE(QFile::remove(books.file(QStringLiteral("c.xls"))));
    ASSERT_TRUE(QFile::link(books.file(QStringLiteral("gone.xls")), books.file(QStringLiteral("c.xls"))));

    const ToolRun result = transfer(books.path());
    EXPECT_EQ(result.exitCode, 1) << result.out.toStdString();
    EXPECT_TRUE(result.err.contains(QStringLiteral("\u201Cc.xls\u201D"))) << result.err.toStdString();
    EXPECT_FALSE(result.out.contains(QStringLiteral("workbooks,"))) << result.out.toStdString();
    EXPECT_EQ(catalogRows(), before);
}

// A named pipe once made the run wait for ever, a link to a device read until memory ran out: each fails
// the run at once, naming the file, and the table keeps what it held.
TEST_F(QuilletTransferTool, WhatIsNotARegularFileFailsTheRunAndLeavesTheTableAsItWas) {
    saveBook(QStringLiteral("a.xls"), 1);
    ASSERT_EQ(transfer(books.path()).exitCode, 0);
    const QStringList before = catalogRows();
    struct Case {
        const char* name;
        std::function<bool(const QString&)> make;
    };
    const Case cases[] = {
        {"b.xls",
         [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
        {"z.xls", [](const QString& path) { return QFile::link(QStringLiteral("/dev/zero"), path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = books.file(QString::fromLatin1(c.name));
        ASSERT_TRUE(c.make(path));
        const ToolRun result = transfer(books.path());
        EXPECT_EQ(result.exitCode, 1) << "-1 is a run that did not end";
        EXPECT_TRUE(result.err.contains(
            QStringLiteral("\u201C%1\u201D is not a regular file").arg(QString::fromLatin1(c.name))))
            << result.err.toStdString();
        EXPECT_EQ(catalogRows(), before);
        QFile::remove(path);
    }
}

// "a:week.xls" is a file of the folder, not week.xls on drive A:, where a decoy waits.
TEST_F(QuilletTransferTool, AListedNameIsNeverReadAsADrivePath) {
    saveBook(QStringLiteral("a:week.xls"), 1);
    testsupport::ScratchDir driveA;
    WeeklyBook decoy;
    decoy.rows.push_back(weekRow(QDate(2006, 1, 2), {500, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0}));
    decoy.save(driveA.file(QStringLiteral("week.xls")));
    const ToolRun result = transfer(books.path(), driveA.path());
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(catalogRows(),
              (QStringList{QStringLiteral("a:week.xls 2.0000"), QStringLiteral("a:week.xls 0.5000")}));
}

// More rows than the command sends to the server at once: the parts sent before a failing workbook are
// undone with it.
TEST_F(QuilletTransferTool, RowsSentInPartsAreUndoneWhenALaterWorkbookFails) {
    WeeklyBook large;
    for (int week = 0; week < 9000; ++week)
        large.rows.push_back(weekRow(QDate(1990, 1, 1).addDays(7 * week), {1, 0, 0, 0, 0, 0, 0}, {}));
    large.save(books.file(QStringLiteral("a.xls")));
    saveBook(QStringLiteral("b.xls"), 1);
    const ToolRun first = transfer(books.path());
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_EQ(first.out.trimmed(), QStringLiteral("2 workbooks, 9002 rows into Sales_Analysis"));
    const QStringList before = catalogRows();
    ASSERT_EQ(before.size(), 9002);

    WeeklyBook broken;
    broken.headings.removeAll(QStringLiteral("WC"));
    broken.rows.push_back(QVariantList(broken.headings.size(), 1.0));
    broken.save(books.file(QStringLiteral("c.xls")));
    const ToolRun failed = transfer(books.path());
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.err.contains(QStringLiteral("c.xls"))) << failed.err.toStdString();
    EXPECT_EQ(catalogRows(), before);
}

// A disk that fills while the rows go in: the run fails naming the cause, and the catalog file is whole on
// its own, with no journal left beside it that a copy or a backup would have to carry. The disk is a small
// tmpfs mounted in a user and mount namespace of the run's own (no privilege needed), so the fault is the
// kernel's own ENOSPC.
TEST_F(QuilletTransferTool, AFullDiskLeavesTheCatalogWholeWithoutItsJournal) {
    if (QProcess::execute(QStringLiteral("unshare"),
                          {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                           QStringLiteral("mount -t tmpfs -o size=64k none \"$0\""), books.path()}) != 0)
        GTEST_SKIP() << "this system lets no one mount a tmpfs in a namespace of their own (unshare -rm)";
    saveBook(QStringLiteral("a.xls"), 1);
    testsupport::ScratchDir large;
    WeeklyBook many;
    for (int week = 0; week < 60000; ++week)
        many.rows.push_back(weekRow(QDate(1990, 1, 1).addDays(7 * week), {1, 0, 0, 0, 0, 0, 0}, {}));
    many.save(large.file(QStringLiteral("many.xls")));
    for (const char* copy : {"many2.xls", "many3.xls", "many4.xls"})
        QFile::copy(large.file(QStringLiteral("many.xls")), large.file(QString::fromLatin1(copy)));
    testsupport::ScratchDir disk, kept;
    // First the small folder fills the catalog; then the large one fills the disk. What the disk then holds
    // is copied out before the namespace, and its tmpfs, go.
    const QString script = QStringLiteral("mount -t tmpfs -o size=4m none \"$DISK\" || exit 90\n"
                                          "\"$TOOL\" \"$SMALL\" || exit 91\n"
                                          "\"$TOOL\" \"$LARGE\" 2>\"$KEPT/err\"; echo $? >\"$KEPT/status\"\n"
                                          "ls -A \"$DISK/workbooks\" >\"$KEPT/listing\"\n"
                                          "cp \"$DISK/workbooks/Quillet.sqlite\" \"$KEPT/\"\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QUILLET_DB_HOST"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), disk.path());
    env.insert(QStringLiteral("DISK"), disk.path());
    env.insert(QStringLiteral("KEPT"), kept.path());
    env.insert(QStringLiteral("SMALL"), books.path());
    env.insert(QStringLiteral("LARGE"), large.path());
    const QString other = qEnvironmentVariable("QUILLET_TRANSFER");
    env.insert(QStringLiteral("TOOL"), other.isEmpty() ? QStringLiteral(QUILLET_TRANSFER_PATH) : other);
    const ToolRun run = testsupport::runTool(
        QStringLiteral("unshare"),
        {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"), script}, env);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const auto read = [&kept](const char* name) {
        QFile file(kept.file(QString::fromLatin1(name)));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    };
    EXPECT_EQ(read("status"), QStringLiteral("1"));
    // The row the disk filled at depends on the file system's accounting; the rest is fixed.
    const QString err = read("err");
    const QRegularExpression whole(
        QStringLiteral("^quillet-transfer: Workbook \u201Cmany\\d?\\.xls\u201D, table Sales2006, data row \\d+ "
                       "\\(row \\d+ of this "
                       "transfer\\): cannot be sent into Sales_Analysis of the database file \u201C%1\u201D: database "
                       "or disk is full "
                       "\\(No space left on device\\)\\. Sales_Analysis was left as it was\\.$")
            .arg(QRegularExpression::escape(disk.file(QStringLiteral("workbooks/Quillet.sqlite")))));
    EXPECT_TRUE(whole.match(err).hasMatch()) << err.toStdString();
    EXPECT_EQ(read("listing"), QStringLiteral("Quillet.sqlite"));

    QStringList rows;
    QString integrity;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy"));
        db.setDatabaseName(kept.file(QStringLiteral("Quillet.sqlite")));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        if (query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next())
            integrity = query.value(0).toString();
        if (query.exec(QStringLiteral("SELECT Staff_Name FROM Sales_Analysis")))
            while (query.next())
                rows << query.value(0).toString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("copy"));
    EXPECT_EQ(integrity, QStringLiteral("ok"));
    EXPECT_EQ(rows, (QStringList{QStringLiteral("a.xls"), QStringLiteral("a.xls")}));
}

// The connection to the server lost during COMMIT: whether the server kept the rows cannot be known, and the
// run says so, with an exit status of its own. Lost while the rows go in, the run fails as any other, the
// server having dropped the work. Either way the error is the one line on the terminal, with no notice or
// warning of libpq or Qt before it. The server process serving the run ends itself at that moment (a
// trigger), which is what the client sees of a server stopped then, while other tests on the same server go
// on. The run works in a schema of its own (PGOPTIONS), so that no other test meets the trigger.
TEST_F(QuilletTransferTool, AConnectionLostWhileSendingOrDuringCommitIsToldApart) {
    const QString host = qEnvironmentVariable("QUILLET_TEST_PG_HOST");
    if (host.isEmpty())
        GTEST_SKIP() << "QUILLET_TEST_PG_HOST is not set: no PostgreSQL server for this run";
    const QString schema = QStringLiteral("lost_commit_%1").arg(QCoreApplication::applicationPid());
    const auto admin = [&host](const QString& database, const QStringList& statements) {
        QString failure;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
            db.setHostName(host);
            db.setDatabaseName(database);
            if (!db.open())
                failure = db.lastError().text();
            QSqlQuery(db).exec(
                QStringLiteral("SET client_min_messages = error")); // no notices on the terminal
            for (const QString& sql : statements) {
                QSqlQuery query(db);
                if (failure.isEmpty() && !query.exec(sql))
                    failure = query.lastError().text();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("admin"));
        return failure;
    };
    admin(QStringLiteral("postgres"), {QStringLiteral("CREATE DATABASE \"Quillet\"")}); // unless there
    ASSERT_EQ(admin(QStringLiteral("Quillet"), {QStringLiteral("CREATE SCHEMA ") + schema}), QString());
    struct DropSchema {
        std::function<void()> drop;
        ~DropSchema() { drop(); }
    } dropSchema{
        [&] { admin(QStringLiteral("Quillet"), {QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema)}); }};

    saveBook(QStringLiteral("a.xls"), 1);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILLET_DB_HOST"), host);
    env.insert(QStringLiteral("PGOPTIONS"), QStringLiteral("-c search_path=") + schema);
    const QString other = qEnvironmentVariable("QUILLET_TRANSFER");
    const QString tool = other.isEmpty() ? QStringLiteral(QUILLET_TRANSFER_PATH) : other;
    const ToolRun first = testsupport::runTool(tool, {books.path()}, env); // creates the tables in the schema
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    ASSERT_EQ(
        admin(QStringLiteral("Quillet"),
              {QStringLiteral("SET search_path = ") + schema,
               QStringLiteral("CREATE FUNCTION end_session() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                              "PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NULL; END $$")}),
        QString());
    const QString server =
        QStringLiteral("the database \u201CQuillet\u201D on host \u201C%1\u201D").arg(QRegularExpression::escape(host));
    struct Case {
        const char* when;
        QString trigger; // after the table's name
        int exitCode;
        QString message; // a pattern of the whole of standard error
    };
    const Case cases[] = {
        {"while the rows go in", QStringLiteral("AFTER INSERT ON Sales_Analysis FOR EACH ROW"), 1,
         QStringLiteral(
             "^quillet-transfer: Workbook \u201Ca\\.xls\u201D, table Sales2006, data row 1 \\(row 1 of this "
             "transfer\\): cannot be sent into Sales_Analysis of %1: terminating connection due to "
             "administrator command\\. Sales_Analysis was left as it was\\.\n$")
             .arg(server)},
        // The server's words after "COMMIT:" are its own.
        {"during COMMIT",
         QStringLiteral("AFTER INSERT ON Sales_Analysis DEFERRABLE INITIALLY DEFERRED FOR EACH ROW"), 3,
         QStringLiteral(
             "^quillet-transfer: The connection to %1 was lost during COMMIT: [^\n\t]*server closed the "
             "connection unexpectedly\\.[^\n\t]* The server may or may not have kept the new rows; run "
             "the transfer again\\.\n$")
             .arg(server)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        ASSERT_EQ(
            admin(QStringLiteral("Quillet"),
                  {QStringLiteral("SET search_path = ") + schema,
                   QStringLiteral("DROP TRIGGER IF EXISTS end_session ON Sales_Analysis"),
                   QStringLiteral("CREATE CONSTRAINT TRIGGER end_session %1 EXECUTE FUNCTION end_session()")
                       .arg(c.trigger)}),
            QString());
        const ToolRun lost = testsupport::runTool(tool, {books.path()}, env);
        EXPECT_EQ(lost.exitCode, c.exitCode);
        EXPECT_TRUE(QRegularExpression(c.message).match(lost.err).hasMatch()) << lost.err.toStdString();
    }
}
