// The report preview: a report's pages shown one at a time while the rest are still being laid out.
#pragma once

#include "reporting/PreparedPageStore.h"

#include <QDialog>
#include <QImage>
#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class TReportPageView;

// The modal preview of a long report. Pages come in as they are laid out (addPage) and are kept compact; the
// first one is shown as soon as it is there, the count grows ("Page 1 of 37...") until layoutFinished() gives the
// number of pages, which the pages' own "of [TotalPages]" texts then show too. The user may page, zoom, print or
// close at any time: a print asked for during the layout starts once the last page is laid out, and closing
// tells the layout to stop (isClosed()).
class TReportPreviewWindow : public QDialog
{
    Q_OBJECT
public:
    explicit TReportPreviewWindow(const QString &title, QWidget *parent = nullptr);
    ~TReportPreviewWindow() override;

    void addPage(const TPreparedPage &page);
    void layoutFinished(int totalPages);
    bool isLayingOut() const { return !m_finished; }
    bool isClosed() const { return m_closed; }

    int pageCount() const { return m_pages.size(); }
    int currentPage() const { return m_current; } // from 0
    void showPage(int index);
    // A page as it is shown and printed: the number of pages filled in once it is known ("..." before).
    TPreparedPage page(int index) const;

    // What the print button does once every page is laid out.
    void setPrintAction(std::function<void()> print) { m_print = std::move(print); }
    bool printPending() const { return m_printPending; }
    // What the last print did, shown above the page until the next one ("Sent to the printer.", or why not).
    void setPrintOutcome(const QString &text, bool failed);
    QString printOutcome() const { return m_outcome; }

    // The page count caption: "Page 3 of 37..." while laying out, "Page 3 of 4314" after.
    QString pageCaption() const;

    void done(int result) override;

Q_SIGNALS:
    void pagesChanged();
    // What the last print did changed (setPrintOutcome).
    void printOutcomeChanged(const QString &text, bool failed);

private:
    void updateControls();
    void printClicked();
    void setFitWidth(bool fitWidth);

    TPreparedPageStore m_pages;
    int m_current = -1;
    int m_totalPages = 0;
    bool m_finished = false;
    bool m_closed = false;
    bool m_printPending = false;
    std::function<void()> m_print;
    QString m_outcome;
    bool m_outcomeFailed = false;

    TReportPageView *m_view = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_caption = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_first = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_last = nullptr;
    QPushButton *m_fit = nullptr;
    QPushButton *m_printButton = nullptr;
    QPushButton *m_close = nullptr;
};
