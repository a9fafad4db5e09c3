// Writes the provider benchmark's workbook: one sheet "Sheet1", a header row and 65,535 data rows of 20
// columns (integers, texts, dates, numbers, a currency, a Boolean). The values are deterministic so that
// every run measures the same file. With "named", a workbook-level name "Items" covers the table, so that
// its rows can be deleted as a range's rows. With "columns", the sheet has the shape of the Open XML
// benchmark's workbook instead: headings F01..F20, 15 number columns (two decimals) and 5 text columns.
//
// Usage: provider_bench_workbook OUTPUT.xls [ROWS] [named|columns]

#include "xls/writer/WorkbookBuilder.h"

#include <QCoreApplication>
#include <QDate>
#include <QStringList>
#include <cstdio>
#include <exception>

namespace {

const char* const kHeaders[] = {"Id",   "Name", "City",  "Day", "Amount", "N1",   "N2",
                                "N3",   "N4",   "N5",    "N6",  "N7",     "N8",   "N9",
                                "Note", "Paid", "Price", "Qty", "Code",   "Ratio"};
const char* const kCities[] = {"Leeds", "York", "Hull", "Bath", "Ely", "Wells", "Derby", "Truro"};
const char* const kWords[] = {"north",   "south",  "east",    "west",   "central",
                              "harbour", "market", "station", "bridge", "garden"};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: provider_bench_workbook OUTPUT.xls [ROWS] [named]\n");
        return 1;
    }
    const int rows = args.size() > 2 ? args[2].toInt() : 65535;
    if (rows < 1 || rows > 65535) {
        std::fprintf(stderr, "provider_bench_workbook: ROWS must be 1 to 65535\n");
        return 1;
    }
    try {
        xls::WorkbookBuilder book;
        const int sheet = book.addSheet(QStringLiteral("Sheet1"));
        uint32_t seed = 12345;
        auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        if (args.size() > 3 && args[3] == u"columns") {
            for (int c = 0; c < 20; ++c)
                book.setText(sheet, 0, c, QStringLiteral("F%1").arg(c + 1, 2, 10, QLatin1Char('0')));
            for (int r = 1; r <= rows; ++r) {
                for (int c = 0; c < 15; ++c)
                    book.setNumber(sheet, r, c, (int(next() % 10100000u) - 100000) / 100.0);
                for (int c = 15; c < 20; ++c)
                    book.setText(sheet, r, c,
                                 QStringLiteral("%1 %2 %3")
                                     .arg(QLatin1String(kWords[next() % 10]), QLatin1String(kWords[next() % 10]))
                                     .arg(next() % 1000));
            }
            book.save(args[1]);
            return 0;
        }
        for (int c = 0; c < 20; ++c)
            book.setText(sheet, 0, c, QString::fromLatin1(kHeaders[c]));
        const QDate start(2006, 1, 2);
        for (int r = 1; r <= rows; ++r) {
            book.setNumber(sheet, r, 0, r);
            book.setText(sheet, r, 1, QStringLiteral("Person %1").arg(r % 5000));
            book.setText(sheet, r, 2, QString::fromLatin1(kCities[r % 8]));
            book.setDate(sheet, r, 3, start.addDays(r % 3650));
            book.setNumber(sheet, r, 4, (next() % 1000000) / 100.0);
            for (int c = 5; c <= 13; ++c)
                book.setNumber(sheet, r, c, (next() % 100000) / 7.0);
            book.setText(sheet, r, 14, QStringLiteral("Note number %1 of the week").arg(r));
            book.setBoolean(sheet, r, 15, r % 3 == 0);
            book.setCurrency(sheet, r, 16, (next() % 10000) / 4.0);
            book.setNumber(sheet, r, 17, next() % 500);
            book.setText(sheet, r, 18, QStringLiteral("C%1").arg(r % 997));
            book.setNumber(sheet, r, 19, (next() % 1000) / 1000.0);
        }
        if (args.size() > 3 && args[3] == u"named")
            book.addName(QStringLiteral("Items"), book::Area{sheet, 0, 0, rows, 19});
        book.save(args[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "provider_bench_workbook: %s\n", e.what());
        return 1;
    }
    return 0;
}
