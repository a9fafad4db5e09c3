// A query read on a thread of its own: the rows arrive through the event loop, the connection takes that
// reading over, and a reading dropped or failed leaves the query closed.
#include "Fixtures.h"
#include "provider/WorkbookConnection.h"
#include "provider/WorkbookQuery.h"
#include "testsupport/TestPaths.h"
#include "xls/Workbook.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

using namespace provider;
using namespace Qt::StringLiterals;

namespace {

// Keeps what an event handler threw, as the programs' application object hands it to the window.
class CatchingApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QCoreApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            thrown << QString::fromUtf8(error.what());
            return false;
        }
    }
    QStringList thrown;
};

class BackgroundQuery : public testing::Test {
protected:
    void SetUp() override {
        path = scratch.file(u"sales.xls"_s);
        fixtures::writeSalesBook(path);
        fixtures::openConnection(connection, path);
    }
    // Runs the event loop until the reading is done, or for `atLeast` ms when given.
    void runEvents(int atLeast = 0) {
        const QDeadlineTimer deadline(atLeast > 0 ? atLeast : 30000);
        while ((atLeast > 0 || query.isLoading()) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
    }
    QStringList namesInFile() const {
        const xls::Workbook book = xls::Workbook::open(path);
        QStringList names;
        for (int r = 1; r < book.sheet(0).rowCount(); ++r)
            names << book.sheet(0).cell(r, fixtures::Name).text();
        return names;
    }

    int argc = 1;
    char name[5] = "test";
    char* argv[1] = {name};
    CatchingApplication app{argc, argv};
    testsupport::ScratchDir scratch;
    QString path;
    WorkbookConnection connection;
    WorkbookQuery query{connection};
};

TEST_F(BackgroundQuery, OpensWhenTheRowsArriveAndEditsGoToTheReadingTheyCameFrom) {
    query.setSql(selectAllFrom(u"Sales$"_s));
    query.openInBackground();
    EXPECT_TRUE(query.isLoading());
    EXPECT_FALSE(query.isOpen()) << "nothing before the event loop brings the rows";
    int ran = 0;
    query.afterOpen([&] { ran += query.recordCount(); });
    runEvents();
    ASSERT_TRUE(query.isOpen()) << app.thrown.join(u'\n').toStdString();
    EXPECT_EQ(ran, 3) << "afterOpen ran once, with the rows in";
    query.afterOpen([&] { ++ran; });
    EXPECT_EQ(ran, 4) << "on an open query, at once";

    ASSERT_TRUE(query.canModify());
    query.first();
    query.deleteRecord();
    query.edit();
    query.fieldByName(u"Name"_s).setValue(u"Bo"_s);
    query.post();
    EXPECT_EQ(namesInFile(), (QStringList{u"Bo"_s, u"Cy, \"the\" third"_s}));
}

TEST_F(BackgroundQuery, AnotherStatementOrTheConnectionClosingDropsTheReading) {
    int ran = 0;
    query.setSql(selectAllFrom(u"Sales$"_s));
    query.openInBackground();
    query.afterOpen([&] { ++ran; });
    query.setSql(u"SELECT Name FROM [Regions$]"_s);
    query.openInBackground();
    runEvents();
    runEvents(100); // time for the first reading to arrive, were it not dropped
    ASSERT_TRUE(query.isOpen());
    EXPECT_EQ(query.fieldCount(), 1);
    EXPECT_EQ(ran, 0);

    query.setSql(selectAllFrom(u"Sales$"_s));
    query.openInBackground();
    query.afterOpen([&] { ++ran; });
    connection.close();
    EXPECT_FALSE(query.isLoading());
    runEvents(100);
    EXPECT_FALSE(query.isOpen());
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(app.thrown.isEmpty()) << app.thrown.join(u'\n').toStdString();
}

TEST_F(BackgroundQuery, AFailureComesThroughTheEventLoopAndOtherStatementsRunAtOnce) {
    query.setSql(u"SELECT * FROM [Nowhere$]"_s);
    query.openInBackground();
    runEvents();
    EXPECT_FALSE(query.isOpen());
    ASSERT_EQ(app.thrown.size(), 1);
    EXPECT_TRUE(app.thrown[0].contains(u"Nowhere$"_s)) << app.thrown[0].toStdString();

    // A statement that changes the file runs here and now, as open() runs it.
    query.setSql(u"UPDATE [Sales$] SET Name = 'Al' WHERE Name = 'Ann'"_s);
    query.openInBackground();
    EXPECT_FALSE(query.isLoading());
    EXPECT_EQ(namesInFile().value(0), u"Al"_s);
}

} // namespace
