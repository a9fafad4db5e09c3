#pragma once
// An OLE object as a container stores it: a compound document whose class, user type and clipboard format
// are in "\1CompObj", whose cached picture of the content aspect is in "\2OlePres000", and whose own data
// (for a worksheet, the stream "Workbook") follow. This reads what a container needs to show and activate
// the object; it writes nothing.

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QSize>
#include <QString>
#include <QUuid>
#include <stdexcept>

namespace widgets {

// The stored object or a part of it cannot be read; the message names the object and the part.
class OleObjectError : public std::runtime_error {
public:
    explicit OleObjectError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

class OleObject {
public:
    // Reads the compound document; `name` names it in messages. Throws OleObjectError when `data` is not
    // one.
    static OleObject fromBytes(const QByteArray& data, const QString& name);

    QUuid classId() const { return classId_; }
    // From "\1CompObj"; empty when the stream is missing.
    QString userType() const { return userType_; }
    QString clipboardFormat() const { return clipboardFormat_; }
    QString progId() const { return progId_; }

    // The cached picture of the content aspect (a device-independent bitmap) and its extent in hundredths
    // of a millimetre. Throws OleObjectError saying what is wrong with it.
    QImage picture() const;
    QSize extentHimetric() const;
    // A stream of the object's top storage. Throws OleObjectError when it is missing.
    QByteArray stream(const QString& streamName) const;
    bool hasStream(const QString& streamName) const { return streams_.contains(streamName); }

private:
    void readCompObj();

    QString name_;
    QMap<QString, QByteArray> streams_;
    QUuid classId_;
    QString userType_, clipboardFormat_, progId_;
};

} // namespace widgets
