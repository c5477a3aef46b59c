// The look of the keys of a keypad drawn on a form (a PIN's digits, a count's steppers), shared by every such form.
#pragma once

#include <QString>

namespace KeypadStyle {

// The size of a key: the height is a fingertip's target with room to spare, small enough for four rows of keys
// beside a form's fields at 1024 x 768.
struct TKeySize {
    int FontPx = 32;
    int MinWidth = 104;
    int MinHeight = 76;
};

// The rules for the push buttons whose dynamic `property` is true: white keys with a grey border, blue while
// pressed, greyed when disabled. `scope` goes before each selector (say "#TMyForm ") to keep them to one form.
QString keySheet(const char *property = "keypad", TKeySize size = {}, const QString &scope = QString());

} // namespace KeypadStyle
