// The style manager: the widget styles the terminal offers and the one in force.
#pragma once

#include "controls/PlainMessageBox.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <optional>

// The program's visual styles, switchable while it runs: Qt's own styles by their names ("Windows",
// "Fusion", ...) and the terminal's touch style "Corvane Modern V5" (large targets, high contrast).
class TStyleManager
{
public:
    static const QString CorvaneModernV5;

    static TStyleManager &instance();

    // Every style that can be set, the terminal's own included.
    QStringList styleNames() const;
    // The style set last; empty before the first.
    QString activeStyleName() const { return m_active; }

    // Sets the style named `name` (letter case ignored) on the whole application. False, with `error` set,
    // when there is no such style.
    bool setStyle(const QString &name, QString *error = nullptr);
    // setStyle, showing the manager's error box when the style cannot be set.
    bool trySetStyle(const QString &name, bool showErrorDialog = true);
    // Where the manager's error box goes (tests); empty means an error box with no owner.
    void setMessageBox(TMessageBoxFunc showMessage) { m_showMessage = std::move(showMessage); }

private:
    TStyleManager() = default;

    QString m_active;
    std::optional<QFont> m_plainFont;
    TMessageBoxFunc m_showMessage;
};
