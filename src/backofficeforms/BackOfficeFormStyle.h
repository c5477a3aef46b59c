// The look the back-office screens share: touch-sized fields, buttons and grids.
#pragma once

#include <QString>

class QPushButton;
class QTableView;
class QWidget;

namespace BackOfficeFormStyle {

// The sheet of a back-office screen: 18 px text, fields and buttons at least 52 px high, a grid with rows tall
// enough to touch and a banner line.
QString StyleSheet();
// A command button that keeps the keyboard focus where it is; `primary` is the screen's main action.
QPushButton *MakeButton(const QString &caption, const QString &name, QWidget *parent, bool primary = false);
// A read-only grid that selects whole rows.
void SetUpGrid(QTableView *grid);
// Lines up every label of `form` on the side its layout reads from, and keeps the date pickers left to right
// (a right-to-left date edit turns "dd/MM/yyyy" round).
void FitToReadingSide(QWidget *form);

} // namespace BackOfficeFormStyle
