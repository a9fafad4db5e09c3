/*
 * Answers the help and version options in two steps: a plain scan of argv that needs no
 * application object, then a full parse that runs on one.
 */
#include "widgets/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstring>

namespace widgets {

void acceptStandardOptions(const QString& name, const QString& description) {
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(QStringLiteral(WB_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    parser.addVersionOption();
    // An option the parser does not know also ends the process here, with an error message.
    parser.process(*QCoreApplication::instance());
}

void answerInformationOptions(int argc, char** argv, const QString& name, const QString& description) {
    static const char* const informationOptions[] = {"--help", "-h", "-?", "--help-all", "--version", "-v"};
    bool asked = false;
    for (int i = 1; i < argc && !asked; ++i)
        for (const char* option : informationOptions)
            asked = asked || std::strcmp(argv[i], option) == 0;
    if (!asked)
        return;
    // Destroyed on return, so the caller can create its own application object afterwards.
    QCoreApplication core(argc, argv); // no window system
    acceptStandardOptions(name, description);
}

} // namespace widgets
