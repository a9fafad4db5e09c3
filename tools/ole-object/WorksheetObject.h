#pragma once
// Writes an embedded worksheet object as OLE stores one: a compound document of the class
// {00020820-0000-0000-C000-000000000046} ("Excel.Sheet.8") with the streams "\1CompObj" (class, user type,
// clipboard format "Biff8", program id), "\1Ole" (an embedded, not a linked, object), "\2OlePres000" (the
// cached picture of the content aspect as a device-independent bitmap), the summary and document summary
// properties, and "Workbook" (the BIFF8 workbook itself).

#include <QByteArray>
#include <QImage>
#include <QString>

namespace oleobject {

struct WorksheetObject {
    QByteArray workbookStream; // the "Workbook" stream of a BIFF8 file
    QImage picture;            // shown at 96 pixels an inch
    QString title;             // the summary's title
};

// The "Workbook" stream of the compound file `xlsPath`. Throws std::runtime_error naming the file.
QByteArray readWorkbookStream(const QString& xlsPath);

// Written whole or not at all. Throws book::Error naming `path`.
void writeWorksheetObject(const QString& path, const WorksheetObject& object);

} // namespace oleobject
