#pragma once
// The container of an embedded worksheet object. It shows the object's cached picture at the object's own
// size, as a container shows the content aspect (clipped to the container, not stretched), and on a double
// click opens the object's workbook in the spreadsheet application, visible, in the instance the user's
// programs share (started when none runs). The application gets a copy: the stored object never changes.
// An object whose picture or workbook cannot be read shows a placeholder and says why in status().

#include "calc/Session.h"
#include "widgets/OleObject.h"

#include <QFrame>
#include <memory>
#include <optional>

namespace widgets {

class OleContainer : public QFrame {
    Q_OBJECT
public:
    explicit OleContainer(QWidget* parent = nullptr);
    ~OleContainer() override;

    // How the shared instance is found or started (pipe name, headless, time limits).
    calc::SessionOptions Options;

    // Takes the stored object from a file or a resource (":/..."). Never throws: what cannot be read is
    // shown as a placeholder and reported in status().
    void loadFromFile(const QString& path);
    void loadFromBytes(const QByteArray& bytes, const QString& name);

    // Empty while the object is shown and can be opened; otherwise what is wrong, for the page to show.
    QString status() const { return status_; }
    bool hasPicture() const { return !picture_.isNull(); }
    // Where the picture is drawn, in the container's coordinates.
    QRect pictureRect() const;

    // What a double click does: the workbook goes to a private temporary file, which the shared
    // spreadsheet application opens as a new workbook and shows; the file goes once it is open. Throws
    // OleObjectError, xls::Error or calc::Error with a message for the user.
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
    // Held while this container lives: the instance it opened a workbook in stays this program's peer.
    std::shared_ptr<calc::Session> session_;
};

} // namespace widgets
