// A second program for the lifecycle tests: holds the shared office instance on the pipe named by its
// first argument, obeying one command a line on stdin and answering one line on stdout:
//   connect    -> "pid <n>" when it started the instance, "attached" when it found one, "error <text>"
//   add        -> "ok" after adding a workbook
//   exit       -> ends the program (letting go of the instance as any program does)
#include "calc/XLApp.h"
#include "calc/tests/SharedOffice.h"

#include <iostream>
#include <optional>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: calc_shared_holder <pipe name> [call timeout in ms]\n";
        return 2;
    }
    calc::XLApp app;
    app.ConnectKind = calc::ConnectKind::ckRunningOrNew;
    app.Options = calc::testing::testOptions();
    app.Options.sharedPipeName = QString::fromLocal8Bit(argv[1]);
    if (argc > 2)
        app.Options.callTimeout = std::chrono::milliseconds(std::stoi(argv[2]));
    std::optional<calc::Workbook> book;
    std::string command;
    while (std::getline(std::cin, command)) {
        try {
            if (command == "connect") {
                app.Connect();
                const auto pid = app.StartedProcessId();
                std::cout << (pid ? "pid " + std::to_string(*pid) : std::string("attached")) << std::endl;
            } else if (command == "add") {
                book = app.Workbooks().Add(calc::Variant(int32_t{-4167}), 0);
                std::cout << "ok" << std::endl;
            } else if (command == "exit") {
                break;
            }
        } catch (const std::exception& e) {
            std::cout << "error " << e.what() << std::endl;
        }
    }
    return 0;
}
