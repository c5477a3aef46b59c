/*
 * Gives the settings and diagnostics forms one style sheet and helpers that tag widgets with the
 * dynamic properties the sheet selects on. Buttons from MakeButton carry "command", status labels
 * carry the "tone" value from ToneName, and a "primary" property picks the filled button look.
 * AlignLabelsToReadingSide is applied to a form once its labels exist.
 */
#include "settingsforms/SettingsFormStyle.h"

#include <QLabel>
#include <QPushButton>

namespace SettingsFormStyle {

QString StyleSheet()
{
    // Selectors on dynamic properties (command, primary, tone) only style widgets whose property
    // is set to the matching value; a label without a tone keeps the plain QLabel look.
    return QStringLiteral(R"(
QDialog { background: #F3F4F6; }
QLabel { font-size: 20px; color: #1F2937; }
QLabel#lbl_Title { font-size: 28px; font-weight: 700; color: #0B3D91; }
QGroupBox {
    font-size: 20px; font-weight: 700; color: #0B3D91;
    border: 2px solid #CBD5E1; border-radius: 10px; margin-top: 18px; padding: 22px 12px 12px 12px;
    background: #FFFFFF;
}
QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 14px; padding: 0px 6px; }
QLineEdit {
    font-size: 22px; min-height: 56px; padding: 0px 12px;
    border: 2px solid #6B7280; border-radius: 8px; background: #FFFFFF; color: #111827;
}
QLineEdit:focus { border-color: #0B3D91; }
QLineEdit[echoMode="2"] { lineedit-password-character: 42; }
QPlainTextEdit {
    font-family: "DejaVu Sans Mono", "Noto Sans Mono", monospace; font-size: 14px;
    border: 1px solid #CBD5E1; border-radius: 6px; background: #F9FAFB; color: #111827;
}
QLabel[tone="working"] { color: #000080; font-weight: 600; }
QLabel[tone="success"] { color: #15803D; font-weight: 600; }
QLabel[tone="failure"] { color: #B91C1C; font-weight: 600; }
QPushButton[command="true"] {
    font-size: 20px; font-weight: 700; min-width: 150px; min-height: 60px; padding: 0px 14px;
    border: 2px solid #0B3D91; border-radius: 10px; background: #FFFFFF; color: #0B3D91;
}
QPushButton[command="true"]:pressed { background: #DBEAFE; }
QPushButton[command="true"][primary="true"] { background: #15803D; border-color: #15803D; color: #FFFFFF; }
QPushButton[command="true"][primary="true"]:pressed { background: #0F5E2C; }
QPushButton[command="true"]:disabled { background: #E5E7EB; border-color: #D1D5DB; color: #6B7280; }
)");
}

QPushButton *MakeButton(const QString &caption, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Marks the button for the sheet's command button rules; "primary" may be set on top for the
    // filled variant.
    b->setProperty("command", true);
    // With auto-default off, Enter pressed in a field does not trigger this button.
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// These strings must match the sheet's tone selectors exactly; Plain, and any value outside the
// listed cases, yields "plain", which no selector names.
QString ToneName(TStatusTone tone)
{
    switch (tone) {
    case TStatusTone::Working:
        return QStringLiteral("working");
    case TStatusTone::Success:
        return QStringLiteral("success");
    case TStatusTone::Failure:
        return QStringLiteral("failure");
    case TStatusTone::Plain:
        break;
    }
    return QStringLiteral("plain");
}

// Only labels that are children of form when this runs are aligned, so call it after the widgets
// are built.
void AlignLabelsToReadingSide(QWidget *form)
{
    const bool rightToLeft = form->layoutDirection() == Qt::RightToLeft;
    const QList<QLabel *> labels = form->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        // Keeps each label's vertical alignment and replaces only the horizontal part.
        const Qt::Alignment vertical = label->alignment() & Qt::AlignVertical_Mask;
        // AlignAbsolute makes AlignRight mean the screen's right even under a right-to-left
        // layout, where plain AlignRight would be mirrored.
        label->setAlignment(vertical | (rightToLeft ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft));
    }
}

} // namespace SettingsFormStyle
