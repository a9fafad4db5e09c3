// Edits through a connection whose workbook another program changed after it was read: the rows were
// picked from the workbook as read, so the edit is refused instead of landing on whatever row is there now.
#include "Fixtures.h"
#include "provider/ProviderError.h"
#include "provider/SqlText.h"
#include "provider/WorkbookChanged.h"
#include "provider/WorkbookQuery.h"
#include "testsupport/TestPaths.h"
#include "xls/Workbook.h"
#include "xls/writer/WorkbookBuilder.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace provider;
using namespace Qt::StringLiterals;

namespace {

// Sheet1: Name, Amount, then one row a name.
void writeBook(const QString& path, const QStringList& names) {
    xls::WorkbookBuilder builder;
    const int sheet = builder.addSheet(u"Sheet1"_s);
    builder.setText(sheet, 0, 0, u"Name"_s);
    builder.setText(sheet, 0, 1, u"Amount"_s);
    for (int r = 0; r < names.size(); ++r) {
        builder.setText(sheet, r + 1, 0, names[r]);
        builder.setNumber(sheet, r + 1, 1, r + 1);
    }
    builder.save(path);
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Name and Amount of every data row, as the file holds them now.
QStringList rowsInFile(const QString& path) {
    const xls::Workbook book = xls::Workbook::open(path);
    const book::Sheet& sheet = book.sheet(0);
    QStringList rows;
    for (int r = 1; r < sheet.rowCount(); ++r)
        rows << u"%1 %2"_s.arg(sheet.cell(r, 0).text()).arg(sheet.cell(r, 1).number());
    return rows;
}

class StaleWorkbook : public testing::Test {
protected:
    void SetUp() override {
        path = scratch.file(u"book.xls"_s);
        writeBook(path, {u"a"_s, u"b"_s, u"c"_s});
        fixtures::openConnection(connection, path);
    }
    // Another program inserts a row at the top: every row moves down by one.
    void insertRowAtTheTop() {
        writeBook(path, {u"x"_s, u"a"_s, u"b"_s, u"c"_s});
        changed = bytesOf(path);
    }
    void expectRefusedAndFileUntouched(const std::function<void()>& change) {
        try {
            change();
            ADD_FAILURE() << "the change was made";
        } catch (const WorkbookChanged& e) { // typed through SQLite, which knows only a text
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      u"The workbook \u201Cbook.xls\u201D changed since it was read; nothing was written to it. "
                      u"Read it again, then redo the change."_s);
            EXPECT_EQ(e.path(), path);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not told as a changed workbook: " << e.what();
        }
        EXPECT_EQ(bytesOf(path), changed) << "the other program's workbook was written over";
    }

    testsupport::ScratchDir scratch;
    QString path;
    QByteArray changed;
    WorkbookConnection connection;
};

} // namespace

// Before: "UPDATE ... WHERE Name='b'" zeroed the row of 'a' and said "1 row changed".
TEST_F(StaleWorkbook, SqlChangesAreRefusedUntilTheWorkbookIsReadAgain) {
    ASSERT_EQ(connection.execute(u"SELECT Amount FROM [Sheet1$] WHERE Name = 'b'"_s).rows.size(), 1u);
    insertRowAtTheTop();
    const char* statements[] = {
        "UPDATE [Sheet1$] SET Amount = 0 WHERE Name = 'b'", "DELETE FROM [Sheet1$] WHERE Name = 'b'",
        "INSERT INTO [Sheet1$] (Name, Amount) VALUES ('d', 4)", // would write over the moved 'c'
    };
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        expectRefusedAndFileUntouched([&] { connection.execute(QString::fromUtf8(sql)); });
    }
    EXPECT_EQ(rowsInFile(path), (QStringList{u"x 1"_s, u"a 2"_s, u"b 3"_s, u"c 4"_s}));

    // Read again, the same statement finds 'b' where it now is.
    fixtures::openConnection(connection, path);
    EXPECT_EQ(connection.execute(u"UPDATE [Sheet1$] SET Amount = 0 WHERE Name = 'b'"_s).changes, 1);
    EXPECT_EQ(rowsInFile(path), (QStringList{u"x 1"_s, u"a 2"_s, u"b 0"_s, u"c 4"_s}));
}

TEST_F(StaleWorkbook, GridPostsAndDeletesAreRefusedAndTheRowStaysBeingEdited) {
    WorkbookQuery query(connection);
    query.setSql(selectAllFrom(u"Sheet1$"_s));
    query.open();
    ASSERT_TRUE(query.canModify());
    insertRowAtTheTop();

    query.setRecNo(2); // 'b'
    query.edit();
    query.fieldByName(u"Amount"_s).setValue(0.0);
    expectRefusedAndFileUntouched([&] { query.post(); });
    EXPECT_EQ(query.state(), dataset::DatasetState::Edit);
    query.cancel();
    expectRefusedAndFileUntouched([&] { query.deleteRecord(); });
    EXPECT_EQ(query.recordCount(), 3);
}

// The check is on what the file holds, not on its time stamp: the same workbook written again (a copy
// put back, a sync tool) is still the workbook the rows came from.
TEST_F(StaleWorkbook, TheSameWorkbookWrittenAgainCanStillBeChanged) {
    const QByteArray same = bytesOf(path);
    ASSERT_TRUE(QFile::remove(path));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(same), same.size());
    }
    EXPECT_EQ(connection.execute(u"UPDATE [Sheet1$] SET Amount = 0 WHERE Name = 'b'"_s).changes, 1);
    EXPECT_EQ(rowsInFile(path), (QStringList{u"a 1"_s, u"b 0"_s, u"c 3"_s}));
}
