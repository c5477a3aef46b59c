// The scripted dialog factory of the screen tests: answers every dialog a screen runs, without showing one.
#pragma once

#include "controls/DialogFactory.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Installed for its lifetime. Every dialog a screen runs through Dialogs() is recorded and answered by the
// next scripted answer, or by the default answer when none is left (Rejected, "OK" for messages, "No" for
// questions). Nothing is shown and nothing waits:
//
//     ScriptedDialogs dialogs;
//     dialogs.answerNext([](QDialog &d) { d.findChild<QLineEdit *>("edt_Pin")->setText("1234"); return
//     QDialog::Accepted; }); dialogs.confirmNext(true);
//     ... run the screen ...
//     QCOMPARE(dialogs.messages(), QStringList{"Saved."});
class ScriptedDialogs : public TDialogFactory
{
public:
    // What one answer does with a dialog; it returns the dialog's result.
    using TAnswer = std::function<int(QDialog &dialog)>;

    ScriptedDialogs();
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs &) = delete;
    ScriptedDialogs &operator=(const ScriptedDialogs &) = delete;

    void answerNext(TAnswer answer);
    // Answers every dialog of a class (its meta-object's name, "TPaymentTypeForm") with `answer`, ahead of the
    // answers queued by answerNext; for a test that drives a whole flow of dialogs.
    void answerEvery(const QString &className, TAnswer answer);
    void confirmNext(bool yes);
    // The next question is answered by `answer`, which may act while the question is open.
    void confirmNext(std::function<bool()> answer);
    // Drops the answers queued by answerNext and confirmNext that no dialog took: a case that failed half-way leaves
    // none for the next one.
    void forgetQueuedAnswers();

    // Every dialog run, as "<class name> <window title>" (a message box as "message <text>").
    QStringList log() const { return m_log; }
    // The texts of the message boxes, in order.
    QStringList messages() const { return m_messages; }
    QList<QMessageBox::Icon> messageIcons() const { return m_icons; }
    QStringList questions() const { return m_questions; }
    // Whether a dialog was visible while it was answered (it never should be).
    bool anyShown() const { return m_anyShown; }

    int exec(QDialog &dialog) override;
    void message(QWidget *parent, const QString &text, QMessageBox::Icon icon) override;
    bool confirm(QWidget *parent, const QString &text) override;

private:
    TDialogFactory *m_previous = nullptr;
    QList<TAnswer> m_answers;
    QHash<QString, TAnswer> m_byClass;
    QList<std::function<bool()>> m_confirmations;
    QStringList m_log;
    QStringList m_messages;
    QList<QMessageBox::Icon> m_icons;
    QStringList m_questions;
    bool m_anyShown = false;
};
