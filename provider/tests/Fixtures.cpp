/*
 * Writes the small .xls workbook that provider tests query and change, and opens connections to it
 * or to other files. The workbook is put together in a builder whose rows and columns count from
 * 0, and it reaches the disk only with the final save. Connections go through one helper that
 * builds the string, with or without a header row, and then opens it.
 */
#include "Fixtures.h"

#include "testsupport/TestPaths.h"
#include "xls/writer/WorkbookBuilder.h"

#include <QDir>

namespace fixtures {

// The ten pieces with a one-digit number have 8 characters and the twenty others 9, 260 together,
// so 40 x's fill the text up to 300.
QString longText() {
    QString text;
    for (int i = 0; i < 30; ++i)
        text += QStringLiteral("%1 words.").arg(i, 1, 10); // at least 9 characters each
    return text.leftJustified(300, u'x');
}

void writeSalesBook(const QString& path) {
    xls::WorkbookBuilder b;
    const int sales = b.addSheet(QStringLiteral("Sales"));
    // One entry for each SalesColumn, in the same order. The empty one leaves the header cell of
    // Blank unwritten, though its rows have values; "Name" comes twice, next to a real "Name_1".
    const char* headers[] = {"Name", "Amount", "When", "Paid", "Price", "Mixed", "Long", "", "Name", "Name_1", "a.b C"};
    for (int c = 0; c < ColumnCount; ++c)
        if (*headers[c])
            b.setText(sales, 0, c, QString::fromLatin1(headers[c]));
    const char* names[] = {"Ann", "Bob", "Cy, \"the\" third"};
    // The third amount is what 0.1 + 0.2 gives as a double; it takes 17 significant digits to
    // write it exactly enough to read back.
    const double amounts[] = {10.5, 20, 0.30000000000000004};
    for (int r = 1; r <= 3; ++r) {
        b.setText(sales, r, Name, QString::fromLatin1(names[r - 1]));
        b.setNumber(sales, r, Amount, amounts[r - 1]);
        b.setDate(sales, r, When, QDate(2006, 1, r));
        b.setBoolean(sales, r, Paid, r != 2);
        b.setCurrency(sales, r, Price, r * 1.25);
        b.setNumber(sales, r, Blank, r);
        b.setText(sales, r, NameAgain, QStringLiteral("n%1").arg(r));
        b.setText(sales, r, Name1, QStringLiteral("m%1").arg(r));
        b.setText(sales, r, Dotted, QStringLiteral("d%1").arg(r));
    }
    // Mixed gets a number, a text and a date in its three rows, so no single type fits the column.
    b.setNumber(sales, 1, Mixed, 0.1);
    b.setText(sales, 2, Mixed, QStringLiteral("abc"));
    // 2006-01-02 12:30 with a date-and-time format
    b.setDateSerial(sales, 3, Mixed, 38719.0 + 12.5 / 24, xls::WorkbookBuilder::kDateTimeXf);
    b.setText(sales, 1, Long, QStringLiteral("short"));
    b.setText(sales, 2, Long, longText());

    // Only Ann and Bob have a region; the third name of Sales finds no match in a join.
    const int regions = b.addSheet(QStringLiteral("Regions"));
    b.setText(regions, 0, 0, QStringLiteral("Name"));
    b.setText(regions, 0, 1, QStringLiteral("Region"));
    b.setText(regions, 1, 0, QStringLiteral("Ann"));
    b.setText(regions, 1, 1, QStringLiteral("North"));
    b.setText(regions, 2, 0, QStringLiteral("Bob"));
    b.setText(regions, 2, 1, QStringLiteral("South"));

    const int hidden = b.addSheet(QStringLiteral("Sales2006"));
    b.setText(hidden, 0, 0, QStringLiteral("SheetOnly"));
    b.setNumber(hidden, 1, 0, 1);

    const int full = b.addSheet(QStringLiteral("Full"));
    b.setText(full, 0, 0, QStringLiteral("Item"));
    b.setText(full, 1, 0, QStringLiteral("only"));

    b.addName(QStringLiteral("Sales2006"), book::Area{sales, 0, 0, 3, 1});
    // Rows and columns count from 0 and the last ones are included: 1, 0 ends at A2, the last
    // filled cell.
    b.addName(QStringLiteral("FullRange"), book::Area{full, 0, 0, 1, 0});
    b.save(path);
}

// The path goes in without quotes, so it must not contain a semicolon.
QString connectionString(const QString& file, bool header) {
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + file +
           QStringLiteral(";Extended Properties=\"Excel 8.0;HDR=") +
           (header ? QStringLiteral("Yes") : QStringLiteral("No")) + QStringLiteral(";\"");
}

void openConnection(provider::WorkbookConnection& connection, const QString& file, bool header) {
    // Closing first lets a test pass the same connection again, for another file or header
    // setting.
    if (connection.isConnected())
        connection.close();
    connection.setLoginPrompt(false);
    connection.setConnectionString(connectionString(file, header));
    connection.open();
}

QString corpusFile(const char* name) {
    return QDir(testsupport::corpusDir()).filePath(QString::fromLatin1(name));
}

} // namespace fixtures
