// Answers the message boxes a test brings up.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

// While it lives, answers every message box that comes up with OK, keeping the text, title, details, icon and parent
// of the last one; with a picture name set, it first saves the box over the terminal's 1024 x 768 screen and holds it
// to the fit rules (failing the running test on a broken rule).
class MessageBoxCatcher : public QObject
{
public:
    explicit MessageBoxCatcher(QString folder = QString(), QString picture = QString());

    QString text() const { return m_text; }
    QString title() const { return m_title; }
    QString details() const { return m_details; }
    QMessageBox::Icon icon() const { return m_icon; }
    // The widget the last box came up over (null when none, or gone since).
    QWidget *boxParent() const { return m_parent; }
    // The picture of the next box (none when empty).
    void savePictureAs(const QString &folder, const QString &name);

private:
    QTimer m_timer;
    QString m_text;
    QString m_title;
    QString m_details;
    QMessageBox::Icon m_icon = QMessageBox::NoIcon;
    QPointer<QWidget> m_parent;
    QString m_folder;
    QString m_picture;
};
