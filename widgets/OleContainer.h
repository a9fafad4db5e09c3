#pragma once
// The container of an embedded worksheet object. It shows the object's cached picture at the object's own
// size, as a container shows the content aspect (clipped to the container, not stretched), and on a double
// click asks its owner to open the object's workbook (onOpen): the container drives no application itself.
// An object whose picture or workbook cannot be read shows a placeholder and says why in status().

#include "widgets/OleObject.h"

#include <QFrame>
#include <functional>
#include <optional>

namespace widgets {

class OleContainer : public QFrame {
    Q_OBJECT
public:
    explicit OleContainer(QWidget* parent = nullptr);
    ~OleContainer() override;

    // Called on a double click with the stored object's Workbook stream (BIFF), for the owner to open; the
    // stored object never changes. Not called when the object holds no workbook that can be read.
    std::function<void(const QByteArray& workbookStream)> onOpen;

    // Takes the stored object from a file or a resource (":/..."). Never throws: what cannot be read is
    // shown as a placeholder and reported in status().
    void loadFromFile(const QString& path);
    void loadFromBytes(const QByteArray& bytes, const QString& name);

    // Empty while the object is shown and can be opened; otherwise what is wrong, for the page to show.
    QString status() const { return status_; }
    bool hasPicture() const { return !picture_.isNull(); }
    // Where the picture is drawn, in the container's coordinates.
    QRect pictureRect() const;

    // What a double click does: hands the stored workbook to onOpen. Throws OleObjectError with a message for
    // the user when there is none to open; what onOpen throws reaches the caller.
    void DoVerb();

signals:
    void statusChanged(const QString& status);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void setStatus(const QString& status);

    std::optional<OleObject> object_;
    QImage picture_;
    QSize extentHimetric_;
    QByteArray workbook_;
    QString status_;
};

} // namespace widgets
