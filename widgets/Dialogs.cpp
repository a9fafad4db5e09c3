/*
 * Puts up the modal boxes and lets another service stand in for them. Callers go through
 * current(), which gives the installed service if there is one and otherwise a single shared set
 * of real boxes. These take the active window as parent, except the file dialog, whose caller
 * passes one, and each blocks in exec() until it is answered.
 */
#include "widgets/Dialogs.h"

#include "widgets/LoginDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QFileDialog>
#include <QMessageBox>

namespace widgets {
namespace {

// Used through a bare pointer, so an installed service must stay alive until install() is called
// with another or with nullptr.
Dialogs* installed = nullptr;

QWidget* activeWindow() {
    return QApplication::activeWindow();
}

} // namespace

Dialogs& Dialogs::current() {
    static ModalDialogs modal;
    return installed ? *installed : modal;
}

void Dialogs::install(Dialogs* dialogs) {
    installed = dialogs;
}

void ModalDialogs::message(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    activeWindow());
    box.exec();
}

bool ModalDialogs::okCancel(const QString& text) {
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok | QMessageBox::Cancel, activeWindow());
    // Closing the box or pressing Escape counts as Cancel, so false.
    return box.exec() == QMessageBox::Ok;
}

void ModalDialogs::error(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    activeWindow());
    box.exec();
}

std::optional<LoginAnswer> ModalDialogs::login(const QString& databaseName) {
    LoginDialog dialog(databaseName, activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return LoginAnswer{dialog.userName(), dialog.password()};
}

std::optional<QString> ModalDialogs::openFile(QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void ModalDialogs::wholeText(const QString& text) {
    QMessageBox box(QMessageBox::Information, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    activeWindow());
    // Left to guess the format, the box would render a text that looks like HTML as markup.
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPushButton* copy = box.addButton(QStringLiteral("Copy"), QMessageBox::ActionRole);
    // The box would close on any button; Copy leaves it open.
    copy->disconnect();
    // Connected after the disconnect, which would have removed this link too.
    QObject::connect(copy, &QPushButton::clicked, &box, [text] { QGuiApplication::clipboard()->setText(text); });
    box.exec();
}

} // namespace widgets
