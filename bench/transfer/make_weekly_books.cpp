// Writes a folder of weekly sales workbooks for the transfer benchmark: COUNT workbooks of 52 weeks each, a
// sheet "Sales2006" with a workbook-level name "Sales2006" over its table, file names with spaces.
#include "xls/writer/WorkbookBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_weekly_books FOLDER [COUNT=200] [WEEKS=52]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int count = argc > 2 ? std::atoi(argv[2]) : 200;
    const int weeks = argc > 3 ? std::atoi(argv[3]) : 52;
    QDir().mkpath(folder);
    // The fixed seed makes every run with the same arguments write the same figures.
    QRandomGenerator random(2006);
    const char* days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    for (int book = 0; book < count; ++book) {
        xls::WorkbookBuilder builder;
        const int sheet = builder.addSheet(QStringLiteral("Sales2006"));
        int col = 0;
        builder.setText(sheet, 0, col++, QStringLiteral("WC"));
        for (const char* day : days)
            builder.setText(sheet, 0, col++, QStringLiteral("%1 Sales").arg(QLatin1String(day)));
        for (const char* day : days)
            builder.setText(sheet, 0, col++, QStringLiteral("%1 Hrs Worked").arg(QLatin1String(day)));
        for (int week = 0; week < weeks; ++week) {
            const int row = week + 1;
            // 2 January 2006 is a Monday, matching the first of the day headings; the last of 52
            // weeks starts 357 days later, on 25 December.
            builder.setDate(sheet, row, 0, QDate(2006, 1, 2).addDays(7 * week));
            // Sales fill columns 1 to 7 with amounts from 0.00 to 999.99, in the order of the day
            // headings.
            for (int d = 0; d < 7; ++d)
                builder.setCurrency(sheet, row, 1 + d, random.bounded(100000) / 100.0);
            // Hours follow in columns 8 to 14, from 0 to 9.5 in half-hour steps.
            for (int d = 0; d < 7; ++d)
                builder.setNumber(sheet, row, 8 + d, random.bounded(20) / 2.0);
        }
        // The last row is weeks, not weeks - 1, because row 0 holds the headings: 52 weeks give
        // rows 0 to 52.
        builder.addName(QStringLiteral("Sales2006"), book::Area{sheet, 0, 0, weeks, 14});
        // Numbers are padded to three digits, so the first file is "Sales Person 001.xls".
        builder.save(QDir(folder).filePath(QStringLiteral("Sales Person %1.xls").arg(book + 1, 3, 10, QChar(u'0'))));
    }
    std::printf("%d workbooks in %s\n", count, qPrintable(folder));
    return 0;
}
