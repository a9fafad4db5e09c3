// Tamsin: the minimal automation window.
#include "tamsin/Ole_1.h"
#include "widgets/Application.h"

int main(int argc, char** argv) {
    widgets::Application app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tamsin"));
    tamsin::TForm1 form(tamsin::sessionOptionsForPlatform());
    form.show();
    return app.exec();
}
