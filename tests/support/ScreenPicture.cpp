#include "support/ScreenPicture.h"

#include "controls/StyleManagerUnit.h"
#include "controls/UPosTouchKeyboard.h"
#include "support/TapDriver.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QSaveFile>
#include <QWidget>

QString TestOutputFolder(const QString &sub)
{
    const QString folder = qEnvironmentVariable("PELVORO_TEST_OUTPUT", QDir::tempPath()) + u'/' + sub;
    QDir().mkpath(folder);
    return folder;
}

QString SaveScreenPicture(QWidget *widget, const QString &folder, const QString &name, QWidget *dialog)
{
    // Answered without exec, a dialog is laid out only once shown.
    for (QWidget *w : {widget, dialog}) {
        if (w && !w->isVisible())
            w->show();
    }
    QCoreApplication::processEvents();
    QImage image = widget->grab().toImage();
    if (dialog) {
        QPainter painter(&image);
        const bool popup = dialog->windowType() == Qt::Popup;
        if (!popup)
            painter.fillRect(image.rect(), QColor(0, 0, 0, 110));
        const QImage front = dialog->grab().toImage();
        // A menu or a drop-down list shows where it popped up; a dialog in the middle of its screen.
        const QPoint at = popup ? widget->mapFromGlobal(dialog->pos())
                                : QPoint((image.width() - front.width()) / 2, (image.height() - front.height()) / 2);
        painter.drawImage(at, front);
    }
    const QString path = QDir(TestOutputFolder(folder)).filePath(name + QStringLiteral(".png"));
    if (!image.save(path))
        return QString();
    qInfo().noquote() << "picture:" << path;
    return path;
}

QStringList FitProblemsAt(const QWidget *window, QSize screen)
{
    TFitRules rules;
    rules.screen = QRect(QPoint(0, 0), screen);
    return DescribeFitProblems(CheckScreenFit(window, rules));
}

QStringList PictureProblems(QWidget *widget, const QString &folder, const QString &name, QWidget *dialog, QSize screen)
{
    QStringList problems;
    // The rules are those of the terminal's style: another one sizes everything differently.
    if (TStyleManager::instance().activeStyleName() != TStyleManager::CorvaneModernV5)
        problems << QStringLiteral("%1: the terminal's style \"%2\" is not in force")
                        .arg(name, TStyleManager::CorvaneModernV5);
    if (SaveScreenPicture(widget, folder, name, dialog).isEmpty())
        problems << QStringLiteral("the picture %1/%2 was not written").arg(folder, name);
    const QSize held = screen.isValid() ? screen : widget->size();
    problems << FitProblemsAt(widget, held);
    if (dialog)
        problems << FitProblemsAt(dialog, held);
    // Every text field a tap away from the keyboard, as in the program: the program's keyboard while the fields are
    // tapped, unless a keyboard serves them already (a test of the whole program has one).
    const std::unique_ptr<TTouchKeyboard> keyboard =
        TTouchKeyboard::ServingEveryField() ? nullptr : CreateTouchKeyboard1();
    QWidget *typedIn = dialog && dialog->windowType() != Qt::Popup ? dialog : widget->window();
    problems << TapDriver::keyboardProblems(typedIn);
    // And what is typed on that keyboard reaches each field and its form as typing does.
    problems << TapDriver::typingProblems(typedIn);
    return problems;
}

QStringList DialogPictureProblems(QWidget *dialog, QSize screen, const QString &folder, const QString &name)
{
    QWidget backdrop;
    backdrop.setAttribute(Qt::WA_DontShowOnScreen);
    backdrop.resize(screen);
    QPalette palette = backdrop.palette();
    palette.setColor(QPalette::Window, QColor(0x0B, 0x3D, 0x91));
    backdrop.setPalette(palette);
    backdrop.setAutoFillBackground(true);
    return PictureProblems(&backdrop, folder, name, dialog, screen);
}

void UseOffscreenScreen(QSize size)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "offscreen")
        return;
    // One file per size, written whole or not at all: tests that run at once may write it together.
    const QString path =
        QDir::temp().filePath(QStringLiteral("pelvoro-screen-%1x%2.json").arg(size.width()).arg(size.height()));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QStringLiteral(R"({"screens": [{"name": "terminal", "x": 0, "y": 0, "width": %1, "height": %2,
        "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(size.width())
                   .arg(size.height())
                   .toUtf8());
    if (!file.commit())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + path.toLocal8Bit());
}
