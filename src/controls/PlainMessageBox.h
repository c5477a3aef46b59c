// The start-up's plain message box.
#pragma once

#include <QString>
#include <functional>

// Shows `text` under `caption`. Start-up takes it as a parameter so that tests can read what would be shown.
using TMessageBoxFunc = std::function<void(const QString &text, const QString &caption)>;

// An error box with no owner window, the kind start-up shows before any window of the program exists.
void showPlainErrorBox(const QString &text, const QString &caption);
