// A label that shortens its text with "…" instead of asking for more width.
#pragma once

#include <QLabel>

// A label that gives up width before anything else in its row does: a long text ends in "…" (the main window's user
// name, so that the status bar's buttons stay on a 1024-pixel screen).
class TElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
