/*
 * Lays out a small login form and hands back what was typed. The buttons only end the dialog as
 * accepted or rejected, and the text stays in the line edits. A caller therefore runs exec(),
 * checks the result and reads both values while the dialog still exists.
 */
#include "widgets/LoginDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace widgets {

LoginDialog::LoginDialog(const QString& databaseName, QWidget* parent)
    : QDialog(parent)
    , userName_(new QLineEdit(this))
    , password_(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("Database Login"));
    setObjectName(QStringLiteral("LoginDialog"));
    userName_->setObjectName(QStringLiteral("UserName"));
    password_->setObjectName(QStringLiteral("Password"));
    // Hides the characters on screen only; text() still returns what was typed.
    password_->setEchoMode(QLineEdit::Password);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Database:"), new QLabel(databaseName, this));
    // The & gives the label a shortcut that moves the focus to its field.
    form->addRow(QStringLiteral("&User Name:"), userName_);
    form->addRow(QStringLiteral("&Password:"), password_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    userName_->setFocus();
}

QString LoginDialog::userName() const {
    return userName_->text();
}

QString LoginDialog::password() const {
    return password_->text();
}

} // namespace widgets
