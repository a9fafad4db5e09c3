// Open XML workbooks saved with a password to open, both kinds of encryption, made by the test: Agile by
// xlsx/tests/encrypted_fixtures.py as the format describes it, Standard by LibreOffice; both checked there by
// python3-msoffcrypto-tool. Through Password= and through the login box they read as the workbooks they
// were made from, cell by cell; they are read-only, and a missing or wrong password says so.

#include "book/Error.h"
#include "book/WriteErrors.h"
#include "provider/ProviderError.h"
#include "provider/WorkbookConnection.h"
#include "testsupport/TestPaths.h"
#include "testsupport/ToolRun.h"
#include "xls/Container.h"
#include "xls/Encrypted.h"
#include "xlsx/Decryption.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using provider::WorkbookConnection;

namespace {

// Accented letters and a space make this password test its encoding as well, from the script's
// command line through the connection string and the login box to the key. It holds no semicolon,
// so it can follow Password= without quotes.
const QString kPassword = QStringLiteral("S\u00E9cret \u00FC1");

// Extended Properties is quoted because its value has semicolons of its own. `more` is appended
// right after the closing quote, so it must bring its own leading semicolon, as in ";Password=x";
// left empty, the string names no password.
QString connectionTo(const QString& file, const QString& more = {}) {
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"%1\";"
                          "Extended Properties=\"Excel 8.0;HDR=Yes;\"")
               .arg(file) +
           more;
}

// TMPDIR for as long as it lives.
class TemporaryFolderSetTo {
public:
    // The old value is taken in the initializer, before the body overwrites the variable.
    explicit TemporaryFolderSetTo(const QString& folder)
        : before_(qgetenv("TMPDIR")) {
        qputenv("TMPDIR", QFile::encodeName(folder));
    }
    ~TemporaryFolderSetTo() {
        // A null value means TMPDIR was not set at all, so it is removed again instead of being
        // left behind as an empty variable.
        if (before_.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", before_);
    }

private:
    QByteArray before_;
};

// Hidden entries count too, so a temporary file with a leading dot would show. Sorting by name
// lets two listings be compared with ==. Only names directly in the folder are listed, not
// contents or what lies in subfolders.
QStringList fileNames(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// The workbooks are made once and shared by the tests of the suite, so a test must leave them as
// it found them. The connection is a plain member: each test starts with a new one.
class EncryptedOpenXml : public testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch_ = std::make_unique<testsupport::ScratchDir>();
        const QString script =
            qEnvironmentVariable("WB_SOURCE_DIR") + QStringLiteral("/xlsx/tests/encrypted_fixtures.py");
        const auto run =
            testsupport::runTool(QStringLiteral("/usr/bin/python3"), {script, scratch_->path(), kPassword});
        // The outcome is only recorded here, with the script's own error text printed; SetUp turns
        // it into a failure of each test.
        made_ = run.exitCode == 0;
        if (!made_)
            std::fprintf(stderr, "%s\n", qPrintable(run.err));
        // Done before a test lists the scratch folder, so the listings hold no such folder.
        QDir(scratch_->file(QStringLiteral("profile"))).removeRecursively();
    }
    static void TearDownTestSuite() { scratch_.reset(); }
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes looking for
        // workbooks that were not made.
        ASSERT_TRUE(made_) << "the fixtures could not be made";
        connection.setLoginPrompt(false);
    }

    static QString file(const char* name) { return scratch_->file(QString::fromLatin1(name)); }

    // Every table of the workbook the connection holds, read whole: names, then columns and rows.
    struct Contents {
        // The two lists run in parallel: results[i] holds the rows of tables[i].
        QStringList tables;
        std::vector<provider::QueryResult> results;
    };
    // The connection must be open already. Tables are read in the order tableNames gives them,
    // which expectSame relies on when it pairs results by position.
    static Contents readAll(WorkbookConnection& c) {
        Contents contents{c.tableNames(), {}};
        for (const QString& table : contents.tables)
            contents.results.push_back(c.execute(QStringLiteral("SELECT * FROM [%1]").arg(table)));
        return contents;
    }
    // The ASSERT checks on sizes guard the subscripts that follow: tables, columns and rows are
    // indexed only once both sides have equally many. A failed ASSERT leaves this function only;
    // the calling test goes on.
    void expectSame(const Contents& encrypted, const Contents& original) {
        ASSERT_EQ(encrypted.tables, original.tables);
        for (size_t t = 0; t < original.results.size(); ++t) {
            SCOPED_TRACE(original.tables[qsizetype(t)].toStdString());
            const auto& got = encrypted.results[t];
            const auto& want = original.results[t];
            ASSERT_EQ(got.columns.size(), want.columns.size());
            for (size_t c = 0; c < want.columns.size(); ++c) {
                EXPECT_EQ(got.columns[c].name, want.columns[c].name);
                EXPECT_EQ(got.columns[c].adoType, want.columns[c].adoType)
                    << want.columns[c].name.toStdString();
            }
            ASSERT_EQ(got.rows.size(), want.rows.size());
            // value(c) gives an invalid QVariant where the row read is too short, so a missing
            // cell is reported as a difference instead of being an access out of range.
            for (size_t r = 0; r < want.rows.size(); ++r)
                for (qsizetype c = 0; c < want.rows[r].size(); ++c)
                    EXPECT_EQ(got.rows[r].value(c), want.rows[r][c]) << "row " << r << " column " << c;
        }
    }

    static inline std::unique_ptr<testsupport::ScratchDir> scratch_;
    static inline bool made_ = false;
    WorkbookConnection connection;
};

// `file` is the encrypted workbook, `original` the readable one it must match, and `scheme` the
// wording that error messages put in parentheses.
struct Kind {
    const char* file;
    const char* original;
    const char* scheme;
};
const Kind kKinds[] = {
    {"agile.xlsx", "plain.xlsx", "Agile encryption, AES"},
    {"standard.xlsx", "standard-clear.xlsx", "Standard encryption, AES"},
};

// With the password in the connection string or typed at the login box, every table reads as the original,
// and no file appears beside the workbook or in the temporary folder: the package is decrypted in memory.
TEST_F(EncryptedOpenXml, BothKindsReadAsTheOriginalCellByCell) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.file);
        // The original is read through the same connection and closed before the encrypted
        // workbook opens, so both results come by one path and the second open starts from a
        // closed connection.
        connection.setConnectionString(connectionTo(file(kind.original)));
        connection.open();
        const Contents original = readAll(connection);
        // Besides asking for several tables, this makes sure that results.back() on the next line
        // has an element to return.
        ASSERT_GE(original.tables.size(), 2);
        ASSERT_GE(original.results.back().rows.size(), 300u) << "the package spans several segments";
        connection.close();

        // Listed before the encrypted workbook is first opened, so that a file left by either way
        // of opening shows as a difference at the end.
        const QStringList beside = fileNames(scratch_->path());
        // A temporary folder of this test's own, empty, for whatever would place a temporary file.
        testsupport::ScratchDir temporary;
        // Declared after the folder it points to, so it is destroyed first: TMPDIR has its old
        // value back before the folder goes, and the next kind does not start with a path that no
        // longer exists.
        const TemporaryFolderSetTo setTo(temporary.path());
        connection.setConnectionString(
            connectionTo(file(kind.file), QStringLiteral(";Password=") + kPassword));
        ASSERT_NO_THROW(connection.open());
        expectSame(readAll(connection), original);
        EXPECT_EQ(connection.readOnlyReason(),
                  QStringLiteral("The workbook \"%1\" is encrypted; it can be read but not changed.")
                      .arg(QString::fromLatin1(kind.file)));
        connection.close();

        // The login box's password goes before the string's.
        connection.setConnectionString(connectionTo(file(kind.file), QStringLiteral(";Password=wrong")));
        // The string now carries a wrong password, so this open can succeed only if the handler is
        // asked and its answer is used.
        connection.setLoginPrompt(true);
        connection.setLoginHandler([](const QString&) {
            return std::optional<provider::Credentials>({QStringLiteral("Admin"), kPassword});
        });
        ASSERT_NO_THROW(connection.open());
        expectSame(readAll(connection), original);
        connection.close();
        // The connection serves the next kind too, whose first opens must do without the login
        // box.
        connection.setLoginPrompt(false);
        // Shows that the redirection took effect; without it, an empty folder would prove nothing
        // about where temporary files go.
        EXPECT_EQ(QDir::tempPath(), temporary.path());
        EXPECT_EQ(fileNames(scratch_->path()), beside);
        EXPECT_EQ(fileNames(temporary.path()), QStringList());
    }
}

// A change is refused as for an encrypted .xls, and the file stays as it was.
TEST_F(EncryptedOpenXml, ChangesAreRefusedAndTheFileIsUntouched) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.file);
        QFile in(file(kind.file));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        // The whole file is kept, so the comparison at the end notices a change of even one byte.
        const QByteArray before = in.readAll();
        in.close();
        connection.setConnectionString(
            connectionTo(file(kind.file), QStringLiteral(";Password=") + kPassword));
        connection.open();
        try {
            connection.execute(QStringLiteral("UPDATE [Sales$] SET Hours = 1"));
            ADD_FAILURE() << "an encrypted workbook was changed";
        } catch (const provider::SqlError& e) {
            // The reason is looked for within the message, which may say more about the statement
            // around it.
            EXPECT_TRUE(e.message().contains(
                QStringLiteral("The workbook \"%1\" is encrypted; it can be read but not changed.")
                    .arg(QString::fromLatin1(kind.file))))
                << e.what();
            // rethrow_if_nested does nothing when no exception is nested, so this fails both for a
            // missing cause and for one of another type.
            EXPECT_THROW(std::rethrow_if_nested(e), book::ReadOnlyWorkbook);
        }
        connection.close();
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), before);
    }
}

// No password, a wrong one in the string, a wrong one at the login box: each says so whole, naming the file
// and the encryption, never what was typed.
TEST_F(EncryptedOpenXml, MissingOrWrongPasswordSaysSo) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.file);
        const QString path = file(kind.file);
        const QString scheme = QString::fromLatin1(kind.scheme);
        const QString missing =
            QStringLiteral("The workbook \u201C%1\u201D is encrypted (%2); open it with its password.")
                .arg(path, scheme);
        const QString wrong =
            QStringLiteral("The workbook \u201C%1\u201D is encrypted (%2) and the password given "
                           "does not open it.")
                .arg(path, scheme);
        // `typed` is what the login box returns, and nullopt means no box. In the third case the
        // string has the right password and the box a wrong one: the open must fail, not fall back
        // to the string. The fourth types the password without its final "1", 8 of its 9
        // characters, so a near miss is refused as well.
        const struct {
            QString more;
            std::optional<QString> typed;
            QString message;
        } cases[] = {
            {QString(), std::nullopt, missing},
            {QStringLiteral(";Password=Wr0ngPassw0rd"), std::nullopt, wrong},
            {QStringLiteral(";Password=") + kPassword, QStringLiteral("Wr0ngPassw0rd"), wrong},
            {QString(), kPassword.left(kPassword.size() - 1), wrong},
        };
        for (const auto& c : cases) {
            connection.setConnectionString(connectionTo(path, c.more));
            // The handler below is set in every case but dereferences `typed`, which is empty in
            // the first two; it relies on the prompt being off there.
            connection.setLoginPrompt(c.typed.has_value());
            connection.setLoginHandler([&](const QString&) {
                return std::optional<provider::Credentials>({QString(), *c.typed});
            });
            try {
                connection.open();
                ADD_FAILURE() << "opened with " << c.more.toStdString();
            } catch (const std::exception& e) {
                EXPECT_EQ(QString::fromUtf8(e.what()), c.message);
            }
            // A failed open must leave the connection closed, which also lets the next case use it
            // again.
            EXPECT_FALSE(connection.isConnected());
        }
    }
}

// Damaged or hostile streams are refused before anything is read from them, each naming its fault.
TEST_F(EncryptedOpenXml, DamagedStreamsAreRefusedNamingTheFault) {
    const QString agile = file("agile.xlsx");
    const QString standard = file("standard.xlsx");
    using Streams = xls::EncryptedPackageStreams;
    const auto damaged = [](const QString& path, const QString& fault) {
        return QStringLiteral("The encrypted workbook \u201C%1\u201D is damaged: %2").arg(path, fault);
    };
    // The package stream starts with its declared size as a little-endian 64-bit number. It is
    // read from the undamaged file because the message for the shortened package must quote it.
    const qint64 standardSize =
        qFromLittleEndian<qint64>(xls::readEncryptedPackage(standard).encryptedPackage.constData());
    // Each change spoils one thing. XOR with 1 alters the byte whatever its value was. The count
    // 4000000000 is beyond a signed 32-bit integer, yet the message must show it unaltered.
    // Chopping 4096 bytes off the end leaves the declared size at the front as it was, so the two
    // disagree.
    const struct {
        const char* what;
        QString path;
        std::function<void(Streams&)> change;
        QString message;
    } cases[] = {
        {"a byte of the Agile package changed", agile,
         [](Streams& s) { s.encryptedPackage[5000] = char(s.encryptedPackage[5000] ^ 1); },
         damaged(agile, QStringLiteral("its encrypted package fails its integrity check: it was changed or "
                                       "damaged after it was saved."))},
        {"an Agile key derived beyond the format's bound", agile,
         [](Streams& s) { s.encryptionInfo.replace("spinCount=\"100000\"", "spinCount=\"4000000000\""); },
         damaged(agile,
                 QStringLiteral("its key is derived 4000000000 times, more than the 10000000 the format "
                                "allows."))},
        {"a Standard package cut short", standard, [](Streams& s) { s.encryptedPackage.chop(4096); },
         damaged(standard, QStringLiteral("its encrypted package is shorter than the %1 bytes it declares.")
                               .arg(standardSize))},
        {"a Standard header without AES", standard, [](Streams& s) { s.encryptionInfo[4] = 0x04; },
         QStringLiteral(
             "The workbook \u201C%1\u201D is encrypted with a cipher other than AES, which cannot be "
             "decrypted here.")
             .arg(standard)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Read anew for each case, so one case's damage never reaches the next, and the files on
        // disk stay whole.
        Streams streams = xls::readEncryptedPackage(c.path);
        c.change(streams);
        try {
            // The password is the right one, so a refusal can come only from the damage.
            xlsx::decryptPackage(streams, c.path, kPassword);
            ADD_FAILURE() << "decrypted";
        } catch (const book::Error& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

} // namespace
