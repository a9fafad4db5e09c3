#pragma once
// A Dialogs service for tests: records every box and answers from queues, never blocking. A test double,
// so it lives here, out of the programs.

#include "widgets/Dialogs.h"

#include <QStringList>
#include <deque>

namespace testsupport {

class ScriptedDialogs : public widgets::Dialogs {
public:
    ScriptedDialogs() { install(this); }
    ~ScriptedDialogs() override { install(nullptr); }
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    void message(const QString& text) override { messages_ << text; }
    bool okCancel(const QString& text) override;
    void error(const QString& text) override { errors_ << text; }
    std::optional<widgets::LoginAnswer> login(const QString& databaseName) override;
    std::optional<QString> openFile(QWidget* parent) override;
    void wholeText(const QString& text) override { wholeTexts_ << text; }

    // Answers, used in order; when a queue is empty, questions get OK and dialogs are cancelled.
    void answerOkCancel(bool ok) { okCancelAnswers_.push_back(ok); }
    void answerLogin(std::optional<widgets::LoginAnswer> answer) {
        loginAnswers_.push_back(std::move(answer));
    }
    void answerOpenFile(std::optional<QString> file) { openFileAnswers_.push_back(std::move(file)); }

    const QStringList& messages() const { return messages_; }
    const QStringList& questions() const { return questions_; }
    const QStringList& errors() const { return errors_; }
    const QStringList& loginPrompts() const { return loginPrompts_; }
    const QStringList& wholeTexts() const { return wholeTexts_; }
    void clear();

private:
    QStringList messages_, questions_, errors_, loginPrompts_, wholeTexts_;
    std::deque<bool> okCancelAnswers_;
    std::deque<std::optional<widgets::LoginAnswer>> loginAnswers_;
    std::deque<std::optional<QString>> openFileAnswers_;
};

} // namespace testsupport
