// The cursor of the transfer's single batch: appends ROWS Sales_Analysis rows as the weekly transfer does (one
// staff name per 52 weeks), sends them in one updateBatch into SQLite, and prints one table row: heap bytes a
// pending row costs, heap with the rows pending and after the batch, peak resident memory, and the processor
// seconds to append and to send (processor time: the machine may be shared).
#include "common/data/DataSources.h"
#include "database/DatabaseConnection.h"
#include "dataset/Bcd.h"
#include "dataset/Field.h"
#include "dataset/SqlTable.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <malloc.h>
#include <sys/resource.h>

namespace {

double processorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: pending_rows ROWS\n");
        return 2;
    }
    const long rows = std::atol(argv[1]);
    try {
        database::DatabaseConnection connection;
        connection.open();
        const auto table = commondata::makeSalesAnalysisTable(connection);
        commondata::makeDeleteExistingRecords(connection)->execute();
        table->disableControls(); // page 3 detaches its grid while rows are added
        table->open();
        dataset::Field& staff = table->fieldByName(QStringLiteral("Staff_Name"));
        dataset::Field& week = table->fieldByName(QStringLiteral("Week_Commencing"));
        dataset::Field& hours = table->fieldByName(QStringLiteral("Hours_Worked"));
        dataset::Field& sales = table->fieldByName(QStringLiteral("Total_Sales"));
        const QDateTime first(QDate(2006, 1, 2), QTime(0, 0));

        const std::size_t heapBefore = heapInUse();
        const double appendStart = processorSeconds();
        QString staffName;
        for (long row = 0; row < rows; ++row) {
            if (row % 52 == 0) // a workbook's file name, shared by its rows as the transfer shares it
                staffName = QStringLiteral("Staff %1.xls").arg(row / 52, 5, 10, QLatin1Char('0'));
            table->append();
            staff.setValue(staffName);
            week.setValue(first.addDays(7 * (row % 52)));
            hours.setValue(37.5 + static_cast<double>(row % 7));
            sales.setValue(QVariant::fromValue(dataset::Bcd::fromDouble(1234.5678 + static_cast<double>(row % 100))));
            table->post();
        }
        const double appendSeconds = processorSeconds() - appendStart;
        staffName.clear();
        const std::size_t heapPending = heapInUse();
        const double sendStart = processorSeconds();
        table->updateBatch();
        const double sendSeconds = processorSeconds() - sendStart;
        const std::size_t heapAfter = heapInUse();
        if (table->pendingChangeCount() != 0 || table->recordCount() != rows)
            throw std::runtime_error("the batch left rows pending");
        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("| %ld | %.0f | %.1f | %.1f | %.1f | %.3f | %.3f |\n", rows,
                    static_cast<double>(heapPending - heapBefore) / static_cast<double>(rows),
                    static_cast<double>(heapPending) / 1048576.0, static_cast<double>(heapAfter) / 1048576.0,
                    static_cast<double>(usage.ru_maxrss) / 1024.0, appendSeconds, sendSeconds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pending_rows: %s\n", e.what());
        return 1;
    }
    return 0;
}
