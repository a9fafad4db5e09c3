/*
 * Logs each question or login prompt and then takes the next answer from its queue, falling back
 * to a default when the queue is empty, so a test never waits for input.
 */
#include "testsupport/ScriptedDialogs.h"

namespace testsupport {

bool ScriptedDialogs::okCancel(const QString& text) {
    questions_ << text;
    if (okCancelAnswers_.empty())
        return true;
    const bool answer = okCancelAnswers_.front();
    okCancelAnswers_.pop_front();
    return answer;
}

std::optional<widgets::LoginAnswer> ScriptedDialogs::login(const QString& databaseName) {
    loginPrompts_ << databaseName;
    if (loginAnswers_.empty())
        return std::nullopt;
    auto answer = loginAnswers_.front();
    loginAnswers_.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::openFile(QWidget*) {
    if (openFileAnswers_.empty())
        return std::nullopt;
    auto answer = openFileAnswers_.front();
    openFileAnswers_.pop_front();
    return answer;
}

// Forgets what was recorded but keeps the queued answers, so a test can clear the log midway
// without scripting again.
void ScriptedDialogs::clear() {
    messages_.clear();
    questions_.clear();
    errors_.clear();
    loginPrompts_.clear();
    wholeTexts_.clear();
}

} // namespace testsupport
