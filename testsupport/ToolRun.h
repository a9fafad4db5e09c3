#pragma once
// Runs a built command-line program as a user would, for the tools' tests.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace testsupport {

struct ToolRun {
    int exitCode = -1; // -1 when the program did not finish within a minute
    QString out, err;
};

ToolRun runTool(const QString& program, const QStringList& args,
                const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

} // namespace testsupport
