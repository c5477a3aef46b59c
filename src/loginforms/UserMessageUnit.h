// The message sink of the login screens.
#pragma once

#include <QString>
#include <functional>

class QWidget;

// Where a screen's messages go: by default one modal box with the system's text, sized for a finger;
// tests hand the screens a function that records the texts instead.
using TShowMessageFunc = std::function<void(QWidget *parent, const QString &text)>;

// The terminal's message box: the text, one large "OK", the program's name as the caption.
void ShowTouchMessage(QWidget *parent, const QString &text);

// `func` when set, else the terminal's message box.
TShowMessageFunc MessageFuncOrDefault(const TShowMessageFunc &func);
