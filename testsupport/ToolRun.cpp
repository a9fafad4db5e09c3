/*
 * Runs a program to its end and returns its exit code with both output streams decoded as UTF-8.
 */
#include "testsupport/ToolRun.h"

#include <QProcess>

namespace testsupport {

ToolRun runTool(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    ToolRun run;
    // Also false when the program cannot be started. The result then keeps exit code -1 and empty
    // texts, and the QProcess destructor kills a program still running.
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace testsupport
