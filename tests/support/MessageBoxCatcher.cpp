/*
 * Polls every 10 ms for a modal QMessageBox, records what it shows, optionally checks its picture,
 * and presses OK; savePictureAs only changes the name the next poll uses.
 */
#include "support/MessageBoxCatcher.h"

#include "support/ScreenPicture.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

MessageBoxCatcher::MessageBoxCatcher(QString folder, QString picture)
    : m_folder(std::move(folder)), m_picture(std::move(picture))
{
    // The box's own exec() runs a nested event loop, so this timer keeps firing while the box
    // waits for an answer.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        m_text = box->text();
        m_title = box->windowTitle();
        m_details = box->informativeText();
        m_icon = box->icon();
        m_parent = box->parentWidget();
        if (!m_picture.isEmpty())
            PELVORO_VERIFY_DIALOG_PICTURE(box, QSize(1024, 768), m_folder, m_picture);
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    m_timer.start(10);
}

void MessageBoxCatcher::savePictureAs(const QString &folder, const QString &name)
{
    m_folder = folder;
    m_picture = name;
}
