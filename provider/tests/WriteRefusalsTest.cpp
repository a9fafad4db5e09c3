// Writes the provider refuses before anything is written, for both formats: a workbook a spreadsheet
// application holds open (its lock file beside it), and a workbook without write permission, which root
// could otherwise replace. Grid posts and deletes go through the same statements.

#include "Fixtures.h"
#include "book/WriteErrors.h"
#include "provider/SqlText.h"
#include "provider/WorkbookQuery.h"
#include "testsupport/TestPaths.h"
#include "testsupport/ToolRun.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace provider;
using namespace Qt::StringLiterals;

namespace {

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// "Sales": Name and Amount, three rows, in the format the name asks for.
void writeBook(const QString& path) {
    if (path.endsWith(u".xls")) {
        fixtures::writeSalesBook(path);
        return;
    }
    const auto run = testsupport::runTool(u"python3"_s, {QStringLiteral(WRITE_XLSX_PY), path, u"3"_s});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
}

// The message of the refusal, which must come as a `Refusal`.
template <class Refusal>
QString refusal(const std::function<void()>& change) {
    try {
        change();
    } catch (const Refusal& e) {
        return QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        return u"<not of the refusal's type> "_s + QString::fromUtf8(e.what());
    }
    return u"<written>"_s;
}

class WriteRefusals : public testing::TestWithParam<const char16_t*> {
protected:
    void SetUp() override {
        name = QString::fromUtf16(GetParam());
        path = scratch.file(name);
        writeBook(path);
        fixtures::openConnection(connection, path);
    }
    testsupport::ScratchDir scratch;
    QString name, path;
    WorkbookConnection connection;
};

} // namespace

TEST_P(WriteRefusals, AWorkbookOpenInASpreadsheetApplicationIsNotWritten) {
    QByteArray owner(162, ' ');
    owner[0] = 3;
    owner.replace(1, 3, "Zoe");
    const struct {
        QString lockFile;
        QByteArray content;
        QString held;
    } locks[] = {
        {u".~lock.%1#"_s.arg(name), ",ann,pc7,04.01.2027 16:20,file:///home/ann/.config/libreoffice/4;",
         u"is open in LibreOffice (user \u201Cann\u201D on host \u201Cpc7\u201D, since 04.01.2027 16:20; its lock "
         u"file is \u201C.~lock.%1#\u201D)"_s.arg(name)},
        {u"~$%1"_s.arg(name), owner,
         u"is open in Microsoft Office (user \u201CZoe\u201D; its lock file is \u201C~$%1\u201D)"_s.arg(name)},
    };
    const QByteArray before = bytesOf(path);
    for (const auto& lock : locks) {
        SCOPED_TRACE(lock.lockFile.toStdString());
        writeFile(scratch.file(lock.lockFile), lock.content);
        const QString message = u"The workbook \u201C%1\u201D %2; nothing was written. Close it there, then read "
                                u"it again."_s.arg(path, lock.held);
        const QString update = u"UPDATE [Sales$] SET Amount = 1"_s;
        // The writer's refusal, whole and without the SQL.
        EXPECT_EQ(refusal<book::WorkbookInUse>([&] { connection.execute(update); }), message);
        // A grid's delete, as Quillet's navigator sends it.
        WorkbookQuery query(connection);
        query.setSql(selectAllFrom(u"Sales$"_s));
        query.open();
        const QString deleteRefused = refusal<book::WorkbookInUse>([&] { query.deleteRecord(); });
        EXPECT_TRUE(deleteRefused.startsWith(message)) << deleteRefused.toStdString();
        EXPECT_EQ(bytesOf(path), before);
        ASSERT_TRUE(QFile::remove(scratch.file(lock.lockFile)));
    }
    EXPECT_EQ(connection.execute(u"DELETE FROM [Sales$] WHERE Amount IN (3, 20)"_s).changes, 1) << "closed there, it is written";
}

// As root, access() grants every write and a rename asks the file nothing: the mode is what says no.
TEST_P(WriteRefusals, AWorkbookWithoutWritePermissionIsNotWrittenEvenByRoot) {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    const QByteArray before = bytesOf(path);
    const QString update = u"UPDATE [Sales$] SET Amount = 1"_s;
    EXPECT_EQ(refusal<book::ReadOnlyWorkbook>([&] { connection.execute(update); }),
              u"The workbook \u201C%1\u201D is read-only (the file has no write permission); nothing was saved. To "
              u"change it, make it writable (for example chmod u+w), then read it again."_s.arg(path));
    EXPECT_EQ(bytesOf(path), before);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, WriteRefusals, testing::Values(u"Shared.xls", u"Shared.xlsx"),
                         [](const auto& test) { return QString::fromUtf16(test.param).endsWith(u"x") ? "Xlsx" : "Xls"; });
