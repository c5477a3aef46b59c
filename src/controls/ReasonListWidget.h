// The reason list: the reasons of one category in a grid, with a search box that picks one.
#pragma once

#include <QStringList>
#include <QWidget>

class QLineEdit;
class QTableWidget;

// A grid of reason texts (rows grow with their text) over a search box that offers the same texts. Picking
// a text in the search box, or typing one and pressing Enter, moves the grid to the first reason with that
// text, compared without regard to letter case. The reason chosen is always the grid's current row: after
// the reasons are set that is the first, so confirming without touching the list takes the first reason.
class TReasonList : public QWidget
{
    Q_OBJECT
public:
    explicit TReasonList(QWidget *parent = nullptr);

    QLineEdit *edt_Search_Reason = nullptr;
    QTableWidget *grid_Reasons = nullptr;

    // Replaces the reasons, in their order; the first becomes current and the search text is emptied.
    void setReasons(const QStringList &reasons);
    QStringList reasons() const { return m_reasons; }
    bool isEmpty() const { return m_reasons.isEmpty(); }
    // The grid's current reason; empty when there is none.
    QString currentReason() const;
    int currentRow() const;
    // Moves the grid to the first reason equal to `text` without regard to letter case; false (and the
    // grid stays) when none is.
    bool pick(const QString &text);
    // Empties the search text.
    void clearSearch();

Q_SIGNALS:
    void currentReasonChanged(const QString &reason);

private:
    QStringList m_reasons;
};
