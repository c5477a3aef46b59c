/*
 * Builds the style sheet for keypad keys: one selector, the scope followed by push buttons whose
 * dynamic property reads "true", fills the normal, pressed and disabled rules, and the key size
 * sets the font, minimum width and minimum height.
 */
#include "controls/KeypadStyle.h"

namespace KeypadStyle {

QString keySheet(const char *property, TKeySize size, const QString &scope)
{
    const QString key = scope + QStringLiteral("QPushButton[%1=\"true\"]").arg(QLatin1String(property));
    return QStringLiteral("%1 {\n"
                          "    font-size: %2px; font-weight: 700; min-width: %3px; min-height: %4px; padding: 0px;\n"
                          "    border: 2px solid #9CA3AF; border-radius: 10px; background: #FFFFFF; color: #111827;\n"
                          "}\n"
                          "%1:pressed { background: #DBEAFE; border-color: #0B3D91; }\n"
                          "%1:disabled { background: #E5E7EB; border-color: #D1D5DB; color: #9CA3AF; }\n")
        .arg(key)
        .arg(size.FontPx)
        .arg(size.MinWidth)
        .arg(size.MinHeight);
}

} // namespace KeypadStyle
