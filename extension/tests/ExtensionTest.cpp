// The extension as users load it: into the sqlite3 command and into python3's sqlite3 module, over the
// provider's sales workbook as .xls and as .xlsx (converted by LibreOffice). Each check reads the file back
// through the provider or compares its bytes.

#include "Fixtures.h"
#include "provider/WorkbookConnection.h"
#include "testsupport/TestPaths.h"
#include "testsupport/ToolRun.h"
#include "xls/tests/BiffFixture.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

const QString kExtension = QStringLiteral(WB_EXTENSION_PATH);

// A file that cannot be opened reads as empty, so comparing it with the bytes of a real workbook
// fails.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QString& text) {
    QFile file(path);
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

// Debian's python3; another interpreter on the path may be built without loadable extensions.
QString python3() {
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStringLiteral("python3");
}

// The parameter is the file suffix, so each TEST_P runs once on an .xls and once on an .xlsx. The
// converted originals in scratch are shared by the suite, while dir and book belong to a single
// test.
class Extension : public testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() {
        scratch = new testsupport::ScratchDir;
        fixtures::writeSalesBook(scratch->file(QStringLiteral("Sales.xls")));
        // The profile directory of its own keeps the conversion apart from the user's LibreOffice
        // settings and from an instance that is already running. Converting the .xls gives both
        // formats the same starting data.
        const auto run = testsupport::runTool(
            QStringLiteral("soffice"),
            {QStringLiteral("--headless"),
             QStringLiteral("-env:UserInstallation=file://") + scratch->file(QStringLiteral("profile")),
             QStringLiteral("--convert-to"), QStringLiteral("xlsx"), QStringLiteral("--outdir"),
             scratch->path(), scratch->file(QStringLiteral("Sales.xls"))});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    }
    // The directory is a pointer so that it can be made and removed with the suite rather than
    // with the program's static objects.
    static void TearDownTestSuite() {
        delete scratch;
        scratch = nullptr;
    }

    // A copy of the sales workbook in this format, for one test to change.
    void SetUp() override {
        book = dir.file(QStringLiteral("Week1.") + QString::fromLatin1(GetParam()));
        ASSERT_TRUE(
            QFile::copy(scratch->file(QStringLiteral("Sales.") + QString::fromLatin1(GetParam())), book));
    }

    // Runs a script in the sqlite3 command with the extension loaded and the sales table made; stops at
    // the first error, whose message is in err.
    testsupport::ToolRun shell(const QString& script) {
        const QString file = dir.file(QStringLiteral("script.sql"));
        writeFile(file,
                  QStringLiteral(".load %1\nCREATE VIRTUAL TABLE sales USING workbook('%2', 'Sales$');\n")
                          .arg(kExtension, book) +
                      script);
        return testsupport::runTool(
            QStringLiteral("sqlite3"),
            {QStringLiteral("-bail"), QStringLiteral(":memory:"), QStringLiteral(".read ") + file});
    }

    // Reads the first value of the first row through a new connection, so the answer comes from
    // the saved file and not from anything the sqlite3 process held. No rows give an invalid
    // QVariant, which equals none of the expected values.
    QVariant cellOf(const QString& sql) {
        provider::WorkbookConnection connection;
        fixtures::openConnection(connection, book);
        const auto result = connection.execute(sql);
        return result.rows.empty() ? QVariant() : result.rows.front().value(0);
    }

    static inline testsupport::ScratchDir* scratch = nullptr;
    testsupport::ScratchDir dir;
    QString book;
};

TEST_P(Extension, ShellJoinsTypesCopiesAndWritesAtCommit) {
    // The copy is what cmp in the script compares the workbook with after the ROLLBACK.
    ASSERT_TRUE(QFile::copy(book, book + QStringLiteral(".before")));
    // The cmp line prints text only when the bytes differ, so a rollback that wrote to the file
    // would show up as an extra output line. CREATE TABLE ... WHERE 0 takes over the columns
    // without rows; the INSERT after it then copies the two paid rows.
    const auto run = shell(QStringLiteral(R"sql(CREATE TABLE quota(name TEXT, target REAL);
INSERT INTO quota VALUES ('Ann', 12), ('Bob', 15);
SELECT s.Name, s.Amount, typeof(s.Amount), s."When", s.Paid, s.Price, q.target FROM sales s JOIN quota q ON q.name = s.Name ORDER BY s.Name;
CREATE TABLE copied AS SELECT Name, Amount FROM sales WHERE 0;
INSERT INTO copied SELECT Name, Amount FROM sales WHERE Paid;
SELECT count(*), group_concat(Name) FROM copied;
BEGIN;
UPDATE sales SET Amount = 99 WHERE Name = 'Ann';
ROLLBACK;
.shell cmp -s "%1" "%1.before" || echo changed by the rollback
UPDATE sales SET Amount = Amount + q.target FROM quota q WHERE q.name = sales.Name AND q.name = 'Bob';
SELECT Amount FROM sales WHERE Name = 'Bob';
SELECT table_name, group_concat(field || ' ' || type, ', ') FROM workbook_tables('%1') WHERE table_name IN ('Regions$', 'Sales2006') GROUP BY table_name;
SELECT table_name, field FROM workbook_tables('%1', 'No') WHERE table_name = 'Regions$';
)sql")
                               .arg(book));
    EXPECT_EQ(run.err, QString());
    EXPECT_EQ(run.exitCode, 0);
    // Bob's 35.0 is his amount of 20 plus his target of 15 from the quota table. In the last two
    // lines the header option is No, so the heading row counts as data and the fields are called
    // F1 and F2.
    EXPECT_EQ(run.out, QStringLiteral("Ann|10.5|real|2006-01-01 00:00:00|1|1.25|12.0\n"
                                      "Bob|20.0|real|2006-01-02 00:00:00|0|2.5|15.0\n"
                                      "2|Ann,Cy, \"the\" third\n"
                                      "35.0\n"
                                      "Regions$|Name ftWideString, Region ftWideString\n"
                                      "Sales2006|Name ftWideString, Amount ftFloat\n"
                                      "Regions$|F1\nRegions$|F2\n"));
    // Bob's committed sum is in the file, while Ann still has 10.5 because her 99 was rolled back.
    EXPECT_EQ(cellOf(QStringLiteral("SELECT Amount FROM [Sales$] WHERE Name = 'Bob'")), QVariant(35.0));
    EXPECT_EQ(cellOf(QStringLiteral("SELECT Amount FROM [Sales$] WHERE Name = 'Ann'")), QVariant(10.5));
}

TEST_P(Extension, RollbackAndRefusalsLeaveTheFileAsItWas) {
    // What another program saved meanwhile: the same workbook with one amount changed.
    const QString other = dir.file(QStringLiteral("Other.") + QString::fromLatin1(GetParam()));
    ASSERT_TRUE(QFile::copy(book, other));
    {
        // The block closes this connection before the file is compared or copied.
        provider::WorkbookConnection connection;
        fixtures::openConnection(connection, other);
        connection.execute(QStringLiteral("UPDATE [Sales$] SET Amount = 7 WHERE Name = 'Bob'"));
    }
    // Taken before any case runs; the cases that must not write are held to exactly these bytes.
    const QByteArray before = bytesOf(book);
    const QString name = QFileInfo(book).fileName();
    // error is the complete text expected on stderr, empty for a script that succeeds. after is
    // what the file must hold when the script has ended.
    struct Case {
        QString script;
        QString error;
        QByteArray after;
    };
    const Case cases[] = {
        {QStringLiteral("BEGIN;\nUPDATE sales SET Amount = 1;\nINSERT INTO sales(Name) VALUES ('Dee');\n"
                        "INSERT INTO sales(Name) VALUES ('Eve');\nROLLBACK;\n"),
         QString(), before},
        {QStringLiteral("UPDATE sales SET Amount = 'abc' WHERE Name = 'Ann';\n"),
         QStringLiteral(
             "Runtime error near line 3: \u201Cabc\u201D is not a number: column Amount of table Sales$, row 2 "
             "of sheet Sales.\n"),
         before},
        {QStringLiteral("INSERT INTO sales(Amount) VALUES (NULL);\n"),
         QStringLiteral(
             "Runtime error near line 3: The new row of Sales$ is empty: give at least one field a "
             "value.\n"),
         before},
        // Another program saves the file while the transaction's changes wait: its save stays.
        {QStringLiteral("BEGIN;\nUPDATE sales SET Amount = 1 WHERE Name = 'Ann';\n.shell cp \"%1\" \"%2\"\n"
                        "COMMIT;\n")
             .arg(other, book),
         QStringLiteral(
             "Runtime error near line 6: The workbook \u201C%1\u201D changed since it was read; nothing was "
             "written to it. Read it again, then redo the change.\n")
             .arg(name),
         bytesOf(other)},
        // A later statement of the transaction would read the cells without its changes.
        {QStringLiteral("BEGIN;\nUPDATE sales SET Amount = 1 WHERE Name = 'Ann';\nDELETE FROM sales WHERE "
                        "Name = 'Bob';\n"),
         QStringLiteral(
             "Runtime error near line 5: \"%1\" has changes of this transaction that are written at "
             "COMMIT, and a later statement would not see them; COMMIT (or ROLLBACK) before reading "
             "its tables again.\n")
             .arg(name),
         before},
    };
    for (const Case& c : cases) {
        // Each case needs the original workbook again, since the one with cp leaves the other
        // program's version behind. QFile::copy does not overwrite an existing file, so the old
        // one is removed first.
        QFile::remove(book);
        ASSERT_TRUE(
            QFile::copy(scratch->file(QStringLiteral("Sales.") + QString::fromLatin1(GetParam())), book));
        const auto run = shell(c.script);
        EXPECT_EQ(run.err, c.error) << c.script.toStdString();
        // Comparing inside EXPECT_TRUE keeps a failure from printing whole workbooks; the script
        // is shown to tell which case it was.
        EXPECT_TRUE(bytesOf(book) == c.after) << c.script.toStdString();
    }
}

// Another program saves the file between two statements: the next statement reads it again, for every table
// over it (here one with and one without a header row), and a change goes on from there.
TEST_P(Extension, ReadsTheFileAgainWhenAnotherProgramSavedIt) {
    // The other program's version is prepared beforehand, so that the script only has to copy it
    // over the workbook between two statements.
    const QString other = dir.file(QStringLiteral("Other.") + QString::fromLatin1(GetParam()));
    ASSERT_TRUE(QFile::copy(book, other));
    {
        provider::WorkbookConnection connection;
        fixtures::openConnection(connection, other);
        connection.execute(QStringLiteral("UPDATE [Sales$] SET Amount = 7 WHERE Name = 'Bob'"));
    }
    // In raw the heading row is data, so the name is in F1 and the amount in F2. The cp replaces
    // the contents after both tables have been read once, which means an answer kept from the
    // first reading would still say 20.
    const auto run =
        shell(QStringLiteral(R"sql(CREATE VIRTUAL TABLE raw USING workbook('%1', 'Sales$', HDR=No);
SELECT Amount FROM sales WHERE Name = 'Bob';
SELECT F2 FROM raw WHERE F1 = 'Bob';
.shell cp "%2" "%1"
SELECT Amount FROM sales WHERE Name = 'Bob';
SELECT F2 FROM raw WHERE F1 = 'Bob';
UPDATE sales SET Amount = 8 WHERE Name = 'Bob';
SELECT F2 FROM raw WHERE F1 = 'Bob';
)sql")
                  .arg(book, other));
    EXPECT_EQ(run.err, QString());
    // The pairs are sales and then raw: 20.0 and 20 before the copy, 7.0 and 7 after it. The final
    // 8 is raw seeing the change made through sales. raw prints no decimals; its F2 column also
    // holds the heading Amount.
    EXPECT_EQ(run.out, QStringLiteral("20.0\n20\n7.0\n7\n8\n"));
    // The update was made outside BEGIN, so it was committed and saved by itself.
    EXPECT_EQ(cellOf(QStringLiteral("SELECT Amount FROM [Sales$] WHERE Name = 'Bob'")), QVariant(8.0));
}

// A range of a sheet is a table under the name xlsql knows it by, and changes stay inside it.
TEST_P(Extension, ARangeOfASheetIsATable) {
    // The range covers the heading and two data rows in columns A and B, so the third person and
    // the other fields stay out of SELECT *. The column letter is in lower case on purpose: a1 has
    // to work like A1.
    const auto run = shell(QStringLiteral(R"sql(CREATE VIRTUAL TABLE top2 USING workbook('%1', 'Sales$a1:B3');
UPDATE top2 SET Amount = 11 WHERE Name = 'Ann';
SELECT * FROM top2;
)sql")
                               .arg(book));
    EXPECT_EQ(run.err, QString());
    EXPECT_EQ(run.out, QStringLiteral("Ann|11.0\nBob|20.0\n"));
    // The change made through the range is read back through the whole sheet, which shows that it
    // reached the right cell.
    EXPECT_EQ(cellOf(QStringLiteral("SELECT Amount FROM [Sales$] WHERE Name = 'Ann'")), QVariant(11.0));
}

// Two tables over one file, named two ways, in one transaction: one reading and one save take both changes
// (two readings would refuse the second save as stale). The file is found once, whatever the directory is
// later.
TEST_P(Extension, TablesOverOneFileShareOneSave) {
    // sales was made with the full path and regions with the bare file name, which resolves only
    // while the shell is in that directory. After .cd / the bare name would lead nowhere, so the
    // later statements work only if the file was settled when the table was made.
    const auto run = shell(QStringLiteral(R"sql(.cd %1
CREATE VIRTUAL TABLE regions USING workbook('%2', 'Regions$');
.cd /
BEGIN;
UPDATE sales SET Amount = 1 WHERE Name = 'Ann';
INSERT INTO regions VALUES ('Cy', 'East');
COMMIT;
SELECT s.Amount, r.Region FROM sales s JOIN regions r ON r.Name = s.Name WHERE s.Name = 'Ann';
)sql")
                               .arg(dir.path(), QFileInfo(book).fileName()));
    EXPECT_EQ(run.err, QString());
    // The join runs after COMMIT, when no changes are waiting, and sees Ann's new amount next to
    // her region.
    EXPECT_EQ(run.out, QStringLiteral("1.0|North\n"));
    // The second table's row is in the file too, so the one COMMIT carried both changes.
    EXPECT_EQ(cellOf(QStringLiteral("SELECT Region FROM [Regions$] WHERE Name = 'Cy'")),
              QVariant(QStringLiteral("East")));
}

// What CREATE VIRTUAL TABLE is given is checked before anything is read, and a table whose fields another
// program changed is not shown under the fields it was made with.
TEST_P(Extension, ArgumentsAndChangedFieldsAreRefusedByName) {
    const QString renamed = dir.file(QStringLiteral("Renamed.") + QString::fromLatin1(GetParam()));
    ASSERT_TRUE(QFile::copy(book, renamed));
    {
        provider::WorkbookConnection connection;
        // Opened without a header row, so that the headings are ordinary cells and the next
        // statement can change one of them.
        fixtures::openConnection(connection, renamed, false);
        // Only the heading of the second column changes, from Amount to Total; the data below it
        // stays the same.
        connection.execute(QStringLiteral("UPDATE [Sales$] SET F2 = 'Total' WHERE F2 = 'Amount'"));
    }
    // The shared ending of the messages about badly written arguments; the other errors do not
    // carry it.
    const QString form =
        QStringLiteral("; write CREATE VIRTUAL TABLE sales USING workbook('Week1.xlsx', 'Sheet1$'), "
                       "then HDR=No or Password='...' if needed.\n");
    const QString name = QFileInfo(book).fileName();
    QString tables;
    {
        // The list of tables is asked from the provider instead of being written out, so the
        // expected message follows the fixture and holds for both formats.
        provider::WorkbookConnection connection;
        fixtures::openConnection(connection, book);
        tables = connection.tableNames().join(QStringLiteral(", "));
    }
    struct Case {
        QString script;
        QString error;
    };
    const Case cases[] = {
        {QStringLiteral("CREATE VIRTUAL TABLE t USING workbook('%1');").arg(book),
         QStringLiteral("Runtime error near line 3: workbook: name the table of the workbook too") + form},
        {QStringLiteral("CREATE VIRTUAL TABLE t USING workbook('%1', 'Sales$', HDR=Maybe);").arg(book),
         QStringLiteral("Runtime error near line 3: workbook: HDR must be Yes or No, not \"Maybe\"") + form},
        {QStringLiteral("CREATE VIRTUAL TABLE t USING workbook('%1', 'Sales$', 'secret');").arg(book),
         QStringLiteral("Runtime error near line 3: workbook: argument 3 is no option this module knows") +
             form},
        {QStringLiteral("CREATE VIRTUAL TABLE t USING workbook('%1', 'Nowhere$');").arg(book),
         QStringLiteral(
             "Runtime error near line 3: The workbook \"%1\" has no table Nowhere$; its tables are %2.\n")
             .arg(name, tables)},
        {QStringLiteral(".shell cp \"%1\" \"%2\"\nSELECT count(*) FROM sales;").arg(renamed, book),
         QStringLiteral(
             "Runtime error near line 4: The fields of table Sales$ in \"%1\" changed since the virtual "
             "table was made (now Name, Total, When, Paid, Price, Mixed, Long, F8, Name_2, Name_1, a.b C); "
             "drop the virtual table and create it again.\n")
             .arg(name)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell(c.script).err, c.error) << c.script.toStdString();
}

TEST_P(Extension, PythonJoinsCommitsAndRollsBack) {
    const QString script = dir.file(QStringLiteral("run.py"));
    // Python opens a transaction by itself before an INSERT or UPDATE, so changes wait until
    // db.commit() and db.rollback() drops them. The path is put into the CREATE statement as text
    // because module arguments cannot be bound parameters. The failing UPDATE gives Ann the value
    // 1 before it reaches Bobby and stops at 'abc', so the commit after it shows whether the part
    // already done was undone. In the savepoint steps Eve is taken back and Fay is added after
    // her.
    writeFile(script, QStringLiteral(R"py(import sqlite3, sys
extension, book = sys.argv[1], sys.argv[2]
db = sqlite3.connect(":memory:")
db.enable_load_extension(True)
db.load_extension(extension)
db.execute("CREATE VIRTUAL TABLE sales USING workbook(?, 'Sales$')".replace("?", "'" + book + "'"))
db.execute("CREATE TABLE region(name TEXT, region TEXT)")
db.executemany("INSERT INTO region VALUES (?, ?)", [("Ann", "North"), ("Bob", "South")])
db.commit()
print(db.execute("SELECT s.Name, s.Paid, r.region FROM sales s JOIN region r ON r.name = s.Name ORDER BY 1").fetchall())
before = open(book, "rb").read()
db.execute("UPDATE sales SET Name = 'Anna' WHERE Name = 'Ann'")
db.rollback()
print(open(book, "rb").read() == before)
db.execute("UPDATE sales SET Name = 'Bobby' WHERE Name = ?", ("Bob",))
db.commit()
print(db.execute("SELECT group_concat(Name, '/') FROM sales").fetchone()[0])
before = open(book, "rb").read()
try:
    db.execute("UPDATE sales SET Amount = CASE WHEN Name = 'Bobby' THEN 'abc' ELSE 1 END")
except sqlite3.Error as e:
    print(e)
db.commit()
print(open(book, "rb").read() == before)
db.execute("INSERT INTO sales(Name) VALUES ('Dee')")
db.execute("SAVEPOINT s")
db.execute("INSERT INTO sales(Name) VALUES ('Eve')")
db.execute("ROLLBACK TO s")
db.execute("INSERT INTO sales(Name) VALUES ('Fay')")
db.execute("RELEASE s")
db.commit()
print(db.execute("SELECT group_concat(rowid || ' ' || Name, '/') FROM sales").fetchone()[0])
)py"));
    // The script finds the extension in sys.argv[1] and the workbook in sys.argv[2].
    const auto run = testsupport::runTool(python3(), {script, kExtension, book});
    EXPECT_EQ(run.err, QString());
    EXPECT_EQ(run.exitCode, 0);
    // Rowids count data rows from 1, so Dee is 4 and Fay gets 5, the number Eve had. The error
    // names sheet row 3 for Bobby because the heading takes row 1.
    EXPECT_EQ(run.out,
              QStringLiteral("[('Ann', 1, 'North'), ('Bob', 0, 'South')]\n"
                             "True\n"
                             "Ann/Bobby/Cy, \"the\" third\n"
                             // a statement that fails inside a transaction leaves nothing to commit
                             "\u201Cabc\u201D is not a number: column Amount of table Sales$, row 3 of sheet Sales.\n"
                             "True\n"
                             // a savepoint rolled back takes its row away, and the next goes in its place
                             "1 Ann/2 Bobby/3 Cy, \"the\" third/4 Dee/5 Fay\n"));
    // Bobby is found by his old amount of 20, so the rename was saved and the failed update did
    // not touch his number.
    EXPECT_EQ(cellOf(QStringLiteral("SELECT Name FROM [Sales$] WHERE Amount = 20")),
              QVariant(QStringLiteral("Bobby")));
}

// The values double as file suffixes in SetUp, so a further format also needs a Sales file with
// that suffix in the scratch directory.
INSTANTIATE_TEST_SUITE_P(Formats, Extension, testing::Values("xls", "xlsx"));

// The password as an option, quoted as SQL quotes it: the workbook reads, refuses changes, and a wrong
// password says so.
TEST(EncryptedExtension, PasswordOptionOpensTheWorkbookForReading) {
    testsupport::ScratchDir dir;
    const QString book = dir.file(QStringLiteral("Locked.xls"));
    {
        QFile file(book);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The password holds a semicolon and a single quote, characters that could end a value
        // early if they were passed on without quoting.
        file.write(xls::test::rc4CryptoApiWorkbook(QStringLiteral("se;cr'et")));
    }
    const QByteArray before = bytesOf(book);
    const QString script = dir.file(QStringLiteral("script.sql"));
    auto run = [&](const QString& password, const QString& sql) {
        writeFile(script, QStringLiteral(".load %1\nCREATE VIRTUAL TABLE data USING workbook('%2', 'Data$', "
                                         "Password=%3);\n%4\n")
                              .arg(kExtension, book, password, sql));
        return testsupport::runTool(
            QStringLiteral("sqlite3"),
            {QStringLiteral("-bail"), QStringLiteral(":memory:"), QStringLiteral(".read ") + script});
    };
    // The SQL literal doubles the quote, so 'se;cr''et' stands for the password the workbook was
    // written with. A right count and sum show that the cells were really decrypted.
    const auto read =
        run(QStringLiteral("'se;cr''et'"), QStringLiteral("SELECT count(*), sum(Amount) FROM data;"));
    EXPECT_EQ(read.err, QString());
    EXPECT_EQ(read.out, QStringLiteral("120|10890.0\n"));
    const auto change = run(QStringLiteral("'se;cr''et'"), QStringLiteral("UPDATE data SET Amount = 0;"));
    EXPECT_EQ(change.err,
              QStringLiteral("Runtime error near line 3: The workbook \u201CLocked.xls\u201D is encrypted; it can "
                             "be read but not changed. (8)\n"));
    const auto wrong = run(QStringLiteral("'secret'"), QString());
    EXPECT_EQ(wrong.err,
              QStringLiteral("Runtime error near line 2: The workbook \u201C%1\u201D is encrypted (RC4 "
                             "CryptoAPI) and the password given does not open it.\n")
                  .arg(book));
    // Checked once at the end, this covers the reading, the refused change and the wrong password
    // together.
    EXPECT_TRUE(bytesOf(book) == before);
}

} // namespace
