#include "widgets/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace widgets {

void acceptStandardOptions(const QString& name, const QString& description) {
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(QStringLiteral(WB_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(*QCoreApplication::instance());
}

} // namespace widgets
