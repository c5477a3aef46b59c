// The fit rules of a touch screen: whether a window and everything in it can be read and tapped at the size of the
// terminal's smallest screen.
#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

// One broken rule: the window, the widget in it, the rule and what was measured.
struct TFitProblem {
    QString window;
    QString widget;
    QString rule;
    QString detail;

    QString toString() const;
};

// What a window is held to.
struct TFitRules {
    // The screen area the window must stay inside; an empty one means the window's screen's available geometry.
    QRect screen;
    // The least height (and width, for a button) of anything a finger taps.
    int minTarget = 44;
};

// Checks a shown window against the rules:
//   "window fits the screen"   the window is inside the screen, and not smaller than its own layout needs;
//   "widget inside its parent" nothing sticks out of the widget that holds it (scrolled content aside);
//   "text fits"                no label, button, check box, combo box, grid caption or grid cell is cut or elided;
//   "grid column in view"      every shown column of a grid is inside its viewport, unless the grid says why it
//                              scrolls sideways (its "scrollsSideways" property holds the reason);
//   "caption, not column name" a grid caption is words, not a database column name;
//   "touch target"             buttons, check boxes, combo boxes and the entries of their lists, fields, list and
//                              grid rows, tabs and menu items are at least minTarget high (buttons also that wide);
//                              so are a calendar's days and month buttons (also those a date field pops up), and
//                              scroll bars are that thick;
//   "widget inside its parent" also: a widget put into a grid's cell stays inside that cell.
// A menu is checked as a window of its own.
QList<TFitProblem> CheckScreenFit(const QWidget *window, const TFitRules &rules = {});

// One line per problem.
QStringList DescribeFitProblems(const QList<TFitProblem> &problems);
