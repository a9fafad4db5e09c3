#include "widgets/OleContainer.h"

#include "xls/Workbook.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>

namespace widgets {

namespace {

// {00020820-0000-0000-C000-000000000046}: an Excel 97-2003 worksheet.
const QUuid kWorksheetClass(0x00020820, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);

} // namespace

OleContainer::OleContainer(QWidget* parent)
    : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setLineWidth(2);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

OleContainer::~OleContainer() = default;

void OleContainer::setStatus(const QString& status) {
    if (status == status_)
        return;
    status_ = status;
    emit statusChanged(status_);
}

void OleContainer::loadFromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        object_.reset();
        picture_ = QImage();
        workbook_.clear();
        setStatus(QStringLiteral("The stored object %1 cannot be read: %2.").arg(path, file.errorString()));
        update();
        return;
    }
    loadFromBytes(file.readAll(), path);
}

void OleContainer::loadFromBytes(const QByteArray& bytes, const QString& name) {
    object_.reset();
    picture_ = QImage();
    workbook_.clear();
    QStringList problems;
    try {
        object_ = OleObject::fromBytes(bytes, name);
        if (object_->classId() != kWorksheetClass)
            problems << QStringLiteral("The stored object %1 is of the class %2, not an Excel worksheet.")
                            .arg(name, object_->classId().toString(QUuid::WithBraces).toUpper());
        try {
            picture_ = object_->picture();
            extentHimetric_ = object_->extentHimetric();
        } catch (const OleObjectError& e) {
            picture_ = QImage();
            problems << QString::fromUtf8(e.what());
        }
        try {
            workbook_ = object_->stream(QStringLiteral("Workbook"));
            // The object is itself a compound file with a "Workbook" stream: read as a workbook file is, so
            // that a damaged one is found here and not by the spreadsheet application.
            const xls::Workbook workbook = xls::Workbook::openMemory(bytes, name);
            for (int i = 0; i < workbook.sheetCount(); ++i)
                workbook.sheet(i);
        } catch (const OleObjectError& e) {
            workbook_.clear();
            problems << QString::fromUtf8(e.what());
        } catch (const book::Error& e) {
            workbook_.clear();
            problems << QStringLiteral("The workbook of the stored object %1 cannot be read: %2")
                            .arg(name, e.message());
        }
    } catch (const OleObjectError& e) {
        problems << QString::fromUtf8(e.what());
    }
    // Half an object is shown as none: a picture of a workbook that cannot be opened would mislead.
    if (workbook_.isEmpty())
        picture_ = QImage();
    setStatus(problems.join(QLatin1Char(' ')));
    update();
}

QRect OleContainer::pictureRect() const {
    if (picture_.isNull())
        return {};
    // The content aspect at its own size: its extent in hundredths of a millimetre at this screen's density.
    const QSize size(qRound(extentHimetric_.width() * logicalDpiX() / 2540.0),
                     qRound(extentHimetric_.height() * logicalDpiY() / 2540.0));
    return QRect(contentsRect().topLeft(), size);
}

void OleContainer::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter p(this);
    p.setClipRect(contentsRect());
    if (!picture_.isNull()) {
        p.drawImage(pictureRect(), picture_);
        return;
    }
    // The placeholder: a hatched box with the reason, so that an empty page is not taken for a slow one.
    const QRect box = contentsRect().adjusted(8, 8, -8, -8);
    p.setPen(QPen(palette().color(QPalette::Mid), 1, Qt::DashLine));
    p.setBrush(QBrush(palette().color(QPalette::Midlight), Qt::BDiagPattern));
    p.drawRect(box);
    p.setPen(palette().color(QPalette::Text));
    p.drawText(box.adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
               status_.isEmpty() ? QStringLiteral("No object") : status_);
}

void OleContainer::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QFrame::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    DoVerb();
}

void OleContainer::DoVerb() {
    if (workbook_.isEmpty())
        throw OleObjectError(status_.isEmpty() ? QStringLiteral("The container holds no object to open.")
                                               : status_);
    if (onOpen)
        onOpen(workbook_);
}

} // namespace widgets
