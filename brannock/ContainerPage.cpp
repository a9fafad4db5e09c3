// "Container": an embedded worksheet object stored with the window. It shows its picture; a double click
// opens its workbook in the spreadsheet application the user's programs share.
#include "brannock/Ole_1.h"
#include "brannock/Placement.h"
#include "brannock/StoredWorkbookOpener.h"
#include "widgets/OleContainer.h"

#include <QLabel>

namespace brannock {

void TForm1::buildContainerPage(QWidget* page) {
    OleContainer1 = place(new widgets::OleContainer(page), "OleContainer1", 72, 36, 645, 413);
    containerOpener_ = std::make_unique<StoredWorkbookOpener>(xlApp_.Options);
    OleContainer1->onOpen = [this](const QByteArray& workbookStream) {
        containerOpener_->open(workbookStream);
    };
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
