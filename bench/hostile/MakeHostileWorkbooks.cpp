// Writes the hostile workbooks (xls/tests/HostileWorkbooks.h) into the folder given, for run.sh.
// Usage: hostile_bench_workbooks FOLDER

#include "xls/tests/HostileWorkbooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

// Takes exactly one argument and stops with 1 at the first workbook it cannot write, leaving those
// already written in place.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: hostile_bench_workbooks FOLDER\n");
        return 1;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (const auto& [name, bytes] : xls::test::hostileWorkbooks()) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        // WriteOnly empties an existing file, so a rerun replaces the workbooks. A count that
        // differs from the size, including -1 for an error, is a failure.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "hostile_bench_workbooks: cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}
