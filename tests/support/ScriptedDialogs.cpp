/*
 * Stands in for the dialog factory while it lives: the constructor installs it and keeps the
 * factory it displaced, and the destructor installs that one again, so instances nest when made
 * and destroyed in order. Each of exec, message and confirm appends to the log before answering.
 */
#include "support/ScriptedDialogs.h"

#include <QDialog>

ScriptedDialogs::ScriptedDialogs() : m_previous(TDialogFactory::install(this)) {}

ScriptedDialogs::~ScriptedDialogs()
{
    TDialogFactory::install(m_previous);
}

void ScriptedDialogs::answerNext(TAnswer answer)
{
    m_answers << std::move(answer);
}

void ScriptedDialogs::answerEvery(const QString &className, TAnswer answer)
{
    m_byClass.insert(className, std::move(answer));
}

void ScriptedDialogs::confirmNext(bool yes)
{
    m_confirmations << [yes] { return yes; };
}

void ScriptedDialogs::confirmNext(std::function<bool()> answer)
{
    m_confirmations << std::move(answer);
}

void ScriptedDialogs::forgetQueuedAnswers()
{
    m_answers.clear();
    m_confirmations.clear();
}

int ScriptedDialogs::exec(QDialog &dialog)
{
    m_log << QStringLiteral("%1 %2").arg(QString::fromLatin1(dialog.metaObject()->className()), dialog.windowTitle());
    // Looked at both before and after the answer runs, since an answer may show or hide the
    // dialog.
    m_anyShown = m_anyShown || dialog.isVisible();
    const auto byClass = m_byClass.constFind(QString::fromLatin1(dialog.metaObject()->className()));
    if (byClass == m_byClass.cend() && m_answers.isEmpty())
        return QDialog::Rejected;
    // An answer by class stays in the map and serves every later dialog of that class; a queued
    // answer is taken and used once.
    const TAnswer answer = byClass != m_byClass.cend() ? *byClass : m_answers.takeFirst();
    const int result = answer(dialog);
    m_anyShown = m_anyShown || dialog.isVisible();
    return result;
}

void ScriptedDialogs::message(QWidget *, const QString &text, QMessageBox::Icon icon)
{
    m_log << QStringLiteral("message ") + text;
    m_messages << text;
    m_icons << icon;
}

bool ScriptedDialogs::confirm(QWidget *, const QString &text)
{
    m_log << QStringLiteral("question ") + text;
    m_questions << text;
    return m_confirmations.isEmpty() ? false : m_confirmations.takeFirst()();
}
