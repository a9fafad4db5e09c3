#pragma once
// The "Database Login" box: the database's name, a user name (focused, empty) and a password, OK and Cancel.

#include <QDialog>

class QLineEdit;

namespace widgets {

class LoginDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoginDialog(const QString& databaseName, QWidget* parent = nullptr);

    QString userName() const;
    QString password() const;

private:
    QLineEdit* userName_;
    QLineEdit* password_;
};

} // namespace widgets
