// Pictures of screens for the eye, and the fit rules for the test: a screen test saves what it shows and holds it to
// the rules of a touch screen in one step.
#pragma once

#include "support/ScreenFit.h"

#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

// The test output's sub-folder (PELVORO_TEST_OUTPUT, else the temporary folder), made when missing.
QString TestOutputFolder(const QString &sub);

// Saves `widget` as <output>/<folder>/<name>.png; with `dialog`, the dialog is drawn in the middle of the widget,
// dimmed behind it (as it shows over its screen), or a pop-up (a menu) where it popped up. Shows them first when they
// are not shown yet. Returns the path, or an empty text when the picture could not be written.
QString SaveScreenPicture(QWidget *widget, const QString &folder, const QString &name, QWidget *dialog = nullptr);

// What breaks the fit rules in `window`, held to a screen of `screen` size, one line each.
QStringList FitProblemsAt(const QWidget *window, QSize screen);

// SaveScreenPicture, then the fit rules of a touch screen in the terminal's own style: `widget` and `dialog` (when
// given) held to a screen of `screen` size (when not given, the size of `widget`, a screen of its own), and a tap on
// each text field of the dialog (else of the widget) bringing up the program's keyboard or the field's keypad
// (TapDriver::keyboardProblems), and what is typed on that keyboard reaching the field and its form as typing does
// (TapDriver::typingProblems; each field gets its text back). What went wrong, one line each: another style in force, a
// picture not written and every broken rule.
QStringList PictureProblems(QWidget *widget, const QString &folder, const QString &name, QWidget *dialog = nullptr,
                            QSize screen = QSize());

// A dialog on its own as it shows over a screen of `screen` size: PictureProblems of a plain screen of that size with
// the dialog over it.
QStringList DialogPictureProblems(QWidget *dialog, QSize screen, const QString &folder, const QString &name);

#define PELVORO_VERIFY_DIALOG_PICTURE(...)                                                                             \
    do {                                                                                                               \
        const QStringList pictureProblems_ = DialogPictureProblems(__VA_ARGS__);                                       \
        QVERIFY2(pictureProblems_.isEmpty(), qPrintable(pictureProblems_.join(u'\n')));                                \
    } while (false)

// Saves the picture of a screen (and the dialog over it) and fails the test with whatever PictureProblems finds.
#define PELVORO_VERIFY_PICTURE(...)                                                                                    \
    do {                                                                                                               \
        const QStringList pictureProblems_ = PictureProblems(__VA_ARGS__);                                             \
        QVERIFY2(pictureProblems_.isEmpty(), qPrintable(pictureProblems_.join(u'\n')));                                \
    } while (false)

// Fails the test with every broken fit rule of `window` at a screen of `screen` size.
#define PELVORO_VERIFY_FITS(window, screen)                                                                            \
    do {                                                                                                               \
        const QStringList fitProblems_ = FitProblemsAt((window), (screen));                                            \
        QVERIFY2(fitProblems_.isEmpty(), qPrintable(fitProblems_.join(u'\n')));                                        \
    } while (false)

// Before the application object is made: the offscreen platform gets one screen of `size` (its default is
// 800 x 600), so windows sized to their screen are sized as on a terminal. Does nothing on another platform.
void UseOffscreenScreen(QSize size);
