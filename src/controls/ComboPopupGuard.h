// A guard against what Qt 6.4's style sheets keep of combo boxes that are gone.
#pragma once

class QApplication;

// A combo box makes the frame of its pop-up list as soon as its style changes, and the frame asks the style sheet's
// style for its margins. Qt 6.4 keeps what it worked out for the frame under the frame's address, but never hears of
// the frame being destroyed (the frame is not styled, so the style does not watch it): about 600 bytes stay behind
// for every combo box a screen or dialog ever had, some thousands over a shift. While the guard is installed, each
// combo box's pop-up frame gets an empty style sheet of its own when the combo box is first polished: the style then
// watches the frame and forgets it with it. The sheet names nothing, so the frame looks as before. Installing it
// twice installs it once.
void InstallComboPopupGuard(QApplication &app);
