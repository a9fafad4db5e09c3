// "Container": an embedded worksheet object stored with the window. No handler touches it: it shows its
// picture and opens in the spreadsheet application on a double click by itself.
#include "brannock/Ole_1.h"
#include "brannock/Placement.h"
#include "widgets/OleContainer.h"

#include <QLabel>

namespace brannock {

void TForm1::buildContainerPage(QWidget* page) {
    OleContainer1 = place(new widgets::OleContainer(page), "OleContainer1", 72, 36, 645, 413);
    OleContainer1->Options = xlApp_.Options;
    lblContainerStatus = new QLabel(page);
    lblContainerStatus->setObjectName(QStringLiteral("lblContainerStatus"));
    lblContainerStatus->setGeometry(72, 457, 645, 40);
    lblContainerStatus->setWordWrap(true);
    lblContainerStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const auto showStatus = [this](const QString& status) {
        lblContainerStatus->setText(status);
        lblContainerStatus->setVisible(!status.isEmpty());
    };
    connect(OleContainer1, &widgets::OleContainer::statusChanged, lblContainerStatus, showStatus);
    OleContainer1->loadFromFile(QStringLiteral(":/brannock/objects/InvoiceSheet.ole"));
    showStatus(OleContainer1->status());
}

} // namespace brannock
