#pragma once
// Modal boxes behind one small service, so that tests answer them instead of waiting on a window.

#include <QString>
#include <optional>

class QWidget;

namespace widgets {

struct LoginAnswer {
    QString userName;
    QString password;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Plain modal message box: the text and one OK button.
    virtual void message(const QString& text) = 0;
    // Modal question with OK and Cancel; true for OK.
    virtual bool okCancel(const QString& text) = 0;
    // The platform's error box for an exception nobody handled.
    virtual void error(const QString& text) = 0;
    // The "Database Login" box for the named database; nullopt when cancelled.
    virtual std::optional<LoginAnswer> login(const QString& databaseName) = 0;
    // The open-file dialog: no filter, no title, no starting folder; a name that does not exist may be typed.
    virtual std::optional<QString> openFile(QWidget* parent) = 0;
    // A message too long for where it is shown, whole, in a box whose text can be selected and copied.
    virtual void wholeText(const QString& text) = 0;

    static Dialogs& current();
    // Installs a service (not owned); nullptr restores the real modal boxes.
    static void install(Dialogs* dialogs);
};

// The real boxes, shown modally.
class ModalDialogs : public Dialogs {
public:
    void message(const QString& text) override;
    bool okCancel(const QString& text) override;
    void error(const QString& text) override;
    std::optional<LoginAnswer> login(const QString& databaseName) override;
    std::optional<QString> openFile(QWidget* parent) override;
    void wholeText(const QString& text) override;
};

} // namespace widgets
