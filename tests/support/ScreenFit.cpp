/*
 * Checks a window for layout faults that a test can assert on: a window larger than its screen or
 * sticking out of it, controls spilling out of their parent, text that does not fit, grid columns
 * past the view, field-style column captions, and touch targets smaller than rules.minTarget.
 * CheckScreenFit polishes the window and hands it to a TChecker. Its run walks the visible
 * descendants that belong to that window, skips Qt's internal parts, and dispatches each widget to
 * checks for its kind. Every check appends TFitProblem records (window, widget, rule, detail),
 * which DescribeFitProblems turns into one line each.
 */
#include "support/ScreenFit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionHeader>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>

namespace {

// Each problem carries one of these strings as its rule, and toString prints it between the widget
// and the detail.
const QString WindowRule = QStringLiteral("window fits the screen");
const QString ParentRule = QStringLiteral("widget inside its parent");
const QString TextRule = QStringLiteral("text fits");
const QString ColumnRule = QStringLiteral("grid column in view");
const QString CaptionRule = QStringLiteral("caption, not column name");
const QString TargetRule = QStringLiteral("touch target");

QString sizeText(const QSize &s)
{
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

// Newlines become spaces, and text over 40 characters keeps 39 of them plus an ellipsis, so a
// 50-character caption prints as 40.
QString shortText(QString text)
{
    text.replace(u'\n', u' ');
    if (text.size() > 40)
        text = text.left(39) + u'…';
    return text;
}

// Class name plus the quoted title when there is one, e.g. QDialog "Settings".
QString describeWindow(const QWidget *window)
{
    QString name = QString::fromLatin1(window->metaObject()->className());
    if (!window->windowTitle().isEmpty())
        name += QStringLiteral(" \"%1\"").arg(window->windowTitle());
    return name;
}

// For a line edit, the placeholder stands in when it is empty; widgets of any other kind have no
// text here.
QString visibleText(const QWidget *widget)
{
    if (auto *b = qobject_cast<const QAbstractButton *>(widget))
        return b->text();
    if (auto *l = qobject_cast<const QLabel *>(widget))
        return l->text();
    if (auto *c = qobject_cast<const QComboBox *>(widget))
        return c->currentText();
    if (auto *e = qobject_cast<const QLineEdit *>(widget))
        return e->text().isEmpty() ? e->placeholderText() : e->text();
    return QString();
}

// Class, "#objectName" when set, and the shortened visible text, e.g. QPushButton#ok "OK".
QString describeWidget(const QWidget *widget)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += u'#' + widget->objectName();
    const QString text = visibleText(widget);
    if (!text.isEmpty())
        name += QStringLiteral(" \"%1\"").arg(shortText(text));
    return name;
}

// Qt's own parts of a control (a spin box's field, a line edit's clear button, a scroll area's viewport, a
// calendar's cells) are measured with the control, not on their own.
bool isInternalPart(const QWidget *widget, const QWidget *window)
{
    // Walks from the widget up to the window: if the widget or any ancestor below the window has a
    // "qt_" object name, it is a part of some control.
    for (const QWidget *w = widget; w && w != window; w = w->parentWidget()) {
        if (w->objectName().startsWith(QLatin1String("qt_")) && w != widget)
            return true;
        if (w == widget && w->objectName().startsWith(QLatin1String("qt_")))
            return true;
    }
    // Otherwise children of line edits, spin boxes, combo boxes and tab bars count as parts, and
    // so does every scroll bar and header view.
    const QWidget *parent = widget->parentWidget();
    return qobject_cast<const QLineEdit *>(parent) || qobject_cast<const QAbstractSpinBox *>(parent) ||
           qobject_cast<const QComboBox *>(parent) || qobject_cast<const QTabBar *>(parent) ||
           qobject_cast<const QScrollBar *>(widget) || qobject_cast<const QHeaderView *>(widget);
}

// Inside a scroll area's content, which may be larger than what shows: placed by scrolling, not by layout.
bool isScrolledContent(const QWidget *widget)
{
    // True only when the parent is the viewport of a scroll area, that is, when the widget sits
    // directly on the scrolled surface.
    const QWidget *parent = widget->parentWidget();
    return parent && qobject_cast<const QAbstractScrollArea *>(parent->parentWidget()) &&
           static_cast<const QAbstractScrollArea *>(parent->parentWidget())->viewport() == parent;
}

QString withoutMnemonics(QString text)
{
    // "&&" shows as "&"; a single "&" marks the next letter and takes no room.
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    // For example, "Save && &Close" becomes "Save & Close".
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

QSize textSize(const QFontMetrics &metrics, const QString &text)
{
    // Flags of 0 still break at newlines, so each extra line adds a line's height.
    return metrics.size(0, text);
}

// Holds one window and its rules, and collects problems in m_problems while run calls the checks.
class TChecker
{
public:
    TChecker(const QWidget *window, const TFitRules &rules) : m_window(window), m_rules(rules)
    {
        // Worked out once, because every problem names its window.
        m_windowName = describeWindow(window);
    }

    QList<TFitProblem> run()
    {
        // Every window gets the size check; a menu then gets only its item checks.
        checkWindow();
        if (auto *menu = qobject_cast<const QMenu *>(m_window)) {
            checkMenu(menu);
            return m_problems;
        }
        const QList<QWidget *> widgets = m_window->findChildren<QWidget *>();
        for (const QWidget *w : widgets) {
            // findChildren also returns widgets of child dialogs and popups; these belong to
            // another window and are skipped, as is anything hidden relative to the window.
            if (w->window() != m_window || !w->isVisibleTo(m_window))
                continue;
            // Qt's own parts are measured with their control; a scroll bar and a calendar are targets of their own.
            if (auto *bar = qobject_cast<const QScrollBar *>(w)) {
                checkScrollBar(bar);
                continue;
            }
            if (auto *calendar = qobject_cast<const QCalendarWidget *>(w)) {
                checkCalendar(calendar, describeWidget(calendar));
                continue;
            }
            if (isInternalPart(w, m_window))
                continue;
            // Every remaining widget gets the general checks; drop-downs, date fields with a
            // calendar popup and item views also get their own.
            checkInsideParent(w);
            checkText(w);
            checkTarget(w);
            if (auto *combo = qobject_cast<const QComboBox *>(w))
                checkComboList(combo);
            if (auto *edit = qobject_cast<const QDateTimeEdit *>(w); edit && edit->calendarPopup())
                checkCalendarPopup(edit);
            if (auto *view = qobject_cast<const QAbstractItemView *>(w))
                checkView(view);
        }
        return m_problems;
    }

private:
    void add(const QWidget *widget, const QString &rule, const QString &detail)
    {
        // A null widget marks a problem of the window itself, which leaves the widget field empty.
        m_problems.append({m_windowName, widget ? describeWidget(widget) : QString(), rule, detail});
    }

    void checkWindow()
    {
        // On a screen of its own the window is measured with its frame and where it is; held to a size alone, it is
        // measured as its content (a picture's window has no screen of that size to sit on).
        const bool onItsScreen = m_rules.screen.isEmpty();
        // Without a screen size in the rules, the available geometry of the window's own screen is
        // used.
        QRect screen = m_rules.screen;
        if (onItsScreen && m_window->screen())
            screen = m_window->screen()->availableGeometry();
        // For example, with rules of 1024x768 and a window of 1100x700, the report reads "the
        // window is 1100x700, the screen 1024x768".
        const QRect frame = onItsScreen ? m_window->frameGeometry() : QRect(QPoint(0, 0), m_window->size());
        if (frame.width() > screen.width() || frame.height() > screen.height())
            add(nullptr, WindowRule,
                QStringLiteral("the window is %1, the screen %2").arg(sizeText(frame.size()), sizeText(screen.size())));
        else if (onItsScreen && m_window->isVisible() && !screen.contains(frame))
            add(nullptr, WindowRule,
                QStringLiteral("the window at %1,%2 sticks out of the screen %3")
                    .arg(frame.x())
                    .arg(frame.y())
                    .arg(sizeText(screen.size())));
        // totalMinimumSize includes the layout's margins; a window smaller than it squeezes its
        // content below the size the layout needs.
        if (QLayout *layout = m_window->layout()) {
            const QSize needed = layout->totalMinimumSize();
            if (m_window->width() < needed.width() || m_window->height() < needed.height())
                add(nullptr, WindowRule,
                    QStringLiteral("the window is %1, its content needs %2")
                        .arg(sizeText(m_window->size()), sizeText(needed)));
        }
    }

    void checkInsideParent(const QWidget *w)
    {
        const QWidget *parent = w->parentWidget();
        // Top-level widgets, widgets without a parent, and content placed by scrolling are not
        // held to this rule.
        if (!parent || isScrolledContent(w) || w->isWindow())
            return;
        // Only what a person reads or taps: frames and containers may overhang on purpose.
        if (!qobject_cast<const QAbstractButton *>(w) && !qobject_cast<const QLabel *>(w) &&
            !qobject_cast<const QComboBox *>(w) && !qobject_cast<const QLineEdit *>(w) &&
            !qobject_cast<const QAbstractItemView *>(w) && !qobject_cast<const QPlainTextEdit *>(w) &&
            !qobject_cast<const QTextEdit *>(w) && !qobject_cast<const QAbstractSpinBox *>(w))
            return;
        const QRect inParent = w->geometry();
        // One pixel of slack on each side: in a parent 100 wide, a child at x 95 that is 6 wide
        // passes, but one 7 wide ends at 101 and is reported.
        if (!parent->rect().adjusted(-1, -1, 1, 1).contains(inParent))
            add(w, ParentRule,
                QStringLiteral("at %1,%2 size %3 in a parent of %4")
                    .arg(inParent.x())
                    .arg(inParent.y())
                    .arg(sizeText(inParent.size()), sizeText(parent->size())));
    }

    void checkText(const QWidget *w)
    {
        // The specific button classes are tested before QAbstractButton, since each of them is
        // also one; checkPaintedButton catches only the remaining button kinds.
        if (auto *label = qobject_cast<const QLabel *>(w))
            return checkLabel(label);
        if (auto *button = qobject_cast<const QPushButton *>(w))
            return checkPushButton(button);
        if (auto *button = qobject_cast<const QCheckBox *>(w))
            return checkCheckable(button, QStyle::SE_CheckBoxContents);
        if (auto *button = qobject_cast<const QRadioButton *>(w))
            return checkCheckable(button, QStyle::SE_RadioButtonContents);
        if (auto *button = qobject_cast<const QToolButton *>(w))
            return checkToolButton(button);
        if (auto *button = qobject_cast<const QAbstractButton *>(w))
            return checkPaintedButton(button);
        if (auto *combo = qobject_cast<const QComboBox *>(w))
            return checkCombo(combo);
        if (auto *spin = qobject_cast<const QAbstractSpinBox *>(w))
            return checkSpinBox(spin);
        if (auto *box = qobject_cast<const QGroupBox *>(w)) {
            // The title gets a fixed 16 px allowance: a 120 px title needs 136, so a 130 px box is
            // reported.
            const int needed = box->fontMetrics().horizontalAdvance(box->title()) + 16;
            if (!box->title().isEmpty() && needed > box->width())
                add(w, TextRule, QStringLiteral("the title needs %1 px, the box is %2").arg(needed).arg(box->width()));
        }
    }

    void checkLabel(const QLabel *label)
    {
        const QString text = label->text();
        // Blank labels and labels with no width are not measured.
        if (text.trimmed().isEmpty() || label->width() <= 0)
            return;
        // Text that already carries an ellipsis character counts as cut short, whatever its size.
        if (text.contains(u'…'))
            add(label, TextRule, QStringLiteral("the text is elided"));
        if (label->wordWrap()) {
            // heightForWidth gives the height the wrapped text needs at the current width, with 1
            // px of slack against the real height.
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height() + 1)
                add(label, TextRule,
                    QStringLiteral("the wrapped text needs %1 px high, the label is %2")
                        .arg(needed)
                        .arg(label->height()));
            // In plain text, a word wider than the room cannot wrap and is clipped; only the first
            // such word is reported.
            if (label->textFormat() != Qt::RichText && !Qt::mightBeRichText(text)) {
                const QFontMetrics metrics = label->fontMetrics();
                // The room is the contents width less the label's margin on both sides.
                const int room = label->contentsRect().width() - 2 * label->margin();
                for (const QString &word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
                    if (metrics.horizontalAdvance(word) > room) {
                        add(label, TextRule,
                            QStringLiteral("\"%1\" needs %2 px, the label has %3")
                                .arg(shortText(word))
                                .arg(metrics.horizontalAdvance(word))
                                .arg(room));
                        break;
                    }
                }
            }
            return;
        }
        // A label that does not wrap needs its whole text: that is its smallest size.
        const QSize needed = label->minimumSizeHint();
        if (needed.width() > label->width() + 1 || needed.height() > label->height() + 1)
            add(label, TextRule,
                QStringLiteral("the text needs %1, the label is %2").arg(sizeText(needed), sizeText(label->size())));
    }

    void checkPushButton(const QPushButton *button)
    {
        // The style gets the raw text, since it draws the mnemonics, but the text is measured
        // without its "&" marks.
        const QString text = withoutMnemonics(button->text());
        if (text.isEmpty())
            return;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        if (button->isFlat())
            option.features |= QStyleOptionButton::Flat;
        if (button->menu())
            option.features |= QStyleOptionButton::HasMenu;
        // SE_PushButtonContents is what the style leaves inside the border and padding, for this
        // button's flat and menu features.
        const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        QSize needed = textSize(button->fontMetrics(), text);
        // An icon adds its width plus a 4 px gap in front of the text.
        if (!button->icon().isNull())
            needed.rwidth() += button->iconSize().width() + 4;
        if (needed.width() > contents.width() + 1 || needed.height() > contents.height() + 1)
            add(button, TextRule,
                QStringLiteral("the caption needs %1, the button has %2 inside its border and padding")
                    .arg(sizeText(needed), sizeText(contents.size())));
    }

    void checkCheckable(const QAbstractButton *button, QStyle::SubElement element)
    {
        const QString text = withoutMnemonics(button->text());
        if (text.isEmpty())
            return;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        // For check boxes and radio buttons, the contents element is the area beside the indicator
        // where the caption is drawn.
        const QRect contents = button->style()->subElementRect(element, &option, button);
        const QSize needed = textSize(button->fontMetrics(), text);
        if (needed.width() > contents.width() + 1 || needed.height() > contents.height() + 1)
            add(button, TextRule,
                QStringLiteral("the caption needs %1, it has %2").arg(sizeText(needed), sizeText(contents.size())));
    }

    void checkToolButton(const QToolButton *button)
    {
        const QString text = withoutMnemonics(button->text());
        // Icon-only buttons show no text; with the text under the icon, only the text's width
        // counts.
        if (text.isEmpty() || button->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return;
        QSize needed = textSize(button->fontMetrics(), text);
        if (!button->icon().isNull() && button->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)
            needed.rwidth() += button->iconSize().width() + 4;
        // 8 px of the width are held back: an 80 px button allows a 72 px caption.
        if (needed.width() > button->width() - 8)
            add(button, TextRule,
                QStringLiteral("the caption needs %1 px, the button is %2").arg(needed.width()).arg(button->width()));
    }

    // A button that paints itself (a tile, a key): its words wrap inside it, none wider than it.
    void checkPaintedButton(const QAbstractButton *button)
    {
        const QString text = withoutMnemonics(button->text()).trimmed();
        if (text.isEmpty())
            return;
        const QFontMetrics metrics = button->fontMetrics();
        // Each word must fit on a line of its own first; the whole caption is then wrapped at that
        // width in a rect tall enough never to stop it.
        const int room = button->width() - 8;
        for (const QString &word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
            if (metrics.horizontalAdvance(word) > room) {
                add(button, TextRule,
                    QStringLiteral("\"%1\" needs %2 px, the button has %3")
                        .arg(shortText(word))
                        .arg(metrics.horizontalAdvance(word))
                        .arg(room));
                return;
            }
        }
        const QRect wrapped = metrics.boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, text);
        // 4 px of the height are held back, so a 60 px high button takes wrapped text up to 56 px.
        if (wrapped.height() > button->height() - 4)
            add(button, TextRule,
                QStringLiteral("the caption wraps to %1 px, the button is %2 high")
                    .arg(wrapped.height())
                    .arg(button->height()));
    }

    void checkCombo(const QComboBox *combo)
    {
        // Only the shown entry is measured; the list's entries are checked by checkComboList.
        const QString text = combo->currentText();
        if (text.isEmpty())
            return;
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.currentText = text;
        option.currentIcon = combo->itemIcon(combo->currentIndex());
        option.iconSize = combo->iconSize();
        option.frame = combo->hasFrame();
        // The edit field is the combo's area without its arrow, as the style places it.
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        int needed = combo->fontMetrics().horizontalAdvance(text);
        if (!option.currentIcon.isNull())
            needed += combo->iconSize().width() + 4;
        if (needed > field.width() + 1)
            add(combo, TextRule,
                QStringLiteral("the chosen entry needs %1 px, the field has %2").arg(needed).arg(field.width()));
    }

    // A spin box or a date field: its value whole in its field, beside its buttons.
    void checkSpinBox(const QAbstractSpinBox *spin)
    {
        // The value sits in the spin box's own line edit; its text margins and a further 4 px come
        // off its contents width.
        const QLineEdit *line = spin->findChild<QLineEdit *>();
        if (!line || line->text().isEmpty())
            return;
        const int needed = line->fontMetrics().horizontalAdvance(line->text());
        const QMargins margins = line->textMargins();
        const int room = line->contentsRect().width() - margins.left() - margins.right() - 4;
        if (needed > room + 1)
            add(spin, TextRule, QStringLiteral("the value needs %1 px, the field has %2").arg(needed).arg(room));
    }

    void checkTarget(const QWidget *w)
    {
        // Check boxes and radio buttons are held to a height only, like drop-downs and spin boxes;
        // other buttons are held in both directions; line edits only when they are not read-only;
        // tab bars per visible tab.
        const int least = m_rules.minTarget;
        if (qobject_cast<const QCheckBox *>(w) || qobject_cast<const QRadioButton *>(w)) {
            if (w->height() < least)
                add(w, TargetRule, QStringLiteral("%1 px high").arg(w->height()));
            return;
        }
        if (qobject_cast<const QAbstractButton *>(w)) {
            if (w->height() < least || w->width() < least)
                add(w, TargetRule, QStringLiteral("%1").arg(sizeText(w->size())));
            return;
        }
        if (qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w)) {
            if (w->height() < least)
                add(w, TargetRule, QStringLiteral("%1 px high").arg(w->height()));
            return;
        }
        if (auto *edit = qobject_cast<const QLineEdit *>(w)) {
            if (!edit->isReadOnly() && w->height() < least)
                add(w, TargetRule, QStringLiteral("%1 px high").arg(w->height()));
            return;
        }
        if (auto *tabs = qobject_cast<const QTabBar *>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                if (tabs->isTabVisible(i) && tabs->tabRect(i).height() < least)
                    add(w, TargetRule,
                        QStringLiteral("the tab \"%1\" is %2 px high")
                            .arg(tabs->tabText(i))
                            .arg(tabs->tabRect(i).height()));
            }
        }
    }

    // A scroll bar a finger drags: as thick as any other target.
    void checkScrollBar(const QScrollBar *bar)
    {
        // The thickness is the size across the bar: the width of a vertical bar, the height of a
        // horizontal one.
        const int thickness = bar->orientation() == Qt::Vertical ? bar->width() : bar->height();
        if (thickness < m_rules.minTarget)
            add(bar, TargetRule,
                QStringLiteral("the %1 scroll bar is %2 px thick")
                    .arg(bar->orientation() == Qt::Vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal"))
                    .arg(thickness));
    }

    // The list a drop-down opens: each entry a target, its text inside the list.
    void checkComboList(const QComboBox *combo)
    {
        const QAbstractItemView *view = combo->view();
        const QAbstractItemModel *model = combo->model();
        if (!view || !model)
            return;
        // At most 60 entries are checked, sized by the view's size hint, and the first entry that
        // is too short ends the check.
        const int rows = qMin(model->rowCount(combo->rootModelIndex()), 60);
        for (int row = 0; row < rows; ++row) {
            const QModelIndex index = model->index(row, combo->modelColumn(), combo->rootModelIndex());
            const int height = view->sizeHintForIndex(index).height();
            if (height < m_rules.minTarget) {
                add(combo, TargetRule, QStringLiteral("its list's entry %1 is %2 px high").arg(row).arg(height));
                return;
            }
        }
    }

    // A calendar: the day cells and the month buttons are targets; the popup of a date field is held to it before it
    // shows, at the size it shows at.
    void checkCalendarPopup(const QDateTimeEdit *edit)
    {
        // The button that opens the calendar, drawn as a drop-down's.
        QStyleOptionComboBox option;
        // The date field is styled as an editable, framed drop-down, so the arrow sub-control is
        // where its calendar button goes.
        option.initFrom(edit);
        option.editable = true;
        option.frame = true;
        const QRect arrow = edit->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, edit);
        if (arrow.width() < m_rules.minTarget)
            add(edit, TargetRule,
                QStringLiteral("the button that opens its calendar is %1").arg(sizeText(arrow.size())));
        const QCalendarWidget *calendar = edit->calendarWidget();
        if (!calendar)
            return;
        // Not shown yet, so not laid out: its rows share what the month bar leaves of the size it will show at.
        calendar->ensurePolished();
        // For example, a hint of 280x240 with a 40 px navigation bar and a model of 7 rows and 8
        // columns gives a day of 35x28.
        const QSize size = calendar->sizeHint().expandedTo(calendar->minimumSize());
        int bar = 0;
        if (auto *navigation = calendar->findChild<QWidget *>(QStringLiteral("qt_calendar_navigationbar")))
            bar = navigation->sizeHint().expandedTo(navigation->minimumSize()).height();
        const auto *cells = calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
        // Without a model, or with no rows or columns, there is nothing to divide the size by.
        if (!cells || !cells->model() || cells->model()->rowCount() == 0 || cells->model()->columnCount() == 0)
            return;
        const int height = (size.height() - bar) / cells->model()->rowCount();
        const int width = size.width() / cells->model()->columnCount();
        if (height < m_rules.minTarget || width < m_rules.minTarget)
            m_problems.append({m_windowName, describeWidget(edit) + QStringLiteral(" calendar"), TargetRule,
                               QStringLiteral("a day is %1x%2").arg(width).arg(height)});
        for (const char *button : {"qt_calendar_prevmonth", "qt_calendar_nextmonth"}) {
            auto *b = calendar->findChild<QToolButton *>(QLatin1String(button));
            // Not laid out yet, so each month button is measured by its size hint, grown to its
            // minimum.
            const QSize s = b ? b->sizeHint().expandedTo(b->minimumSize()) : QSize();
            if (b && (s.height() < m_rules.minTarget || s.width() < m_rules.minTarget))
                m_problems.append({m_windowName, describeWidget(edit) + QStringLiteral(" calendar"), TargetRule,
                                   QStringLiteral("%1 is %2").arg(QLatin1String(button), sizeText(s))});
        }
    }

    void checkCalendar(const QCalendarWidget *calendar, const QString &name)
    {
        auto problem = [&](const QString &detail) { m_problems.append({m_windowName, name, TargetRule, detail}); };
        if (auto *cells = calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"))) {
            // Row 0 holds the day names; the days follow.
            const int row = cells->model() && cells->model()->rowCount() > 1 ? 1 : 0;
            // The first column that is not hidden stands for all the day columns.
            int column = 0;
            while (column < cells->horizontalHeader()->count() && cells->isColumnHidden(column))
                ++column;
            const int height = cells->rowHeight(row);
            const int width = cells->columnWidth(column);
            if (height < m_rules.minTarget || width < m_rules.minTarget)
                problem(QStringLiteral("a day is %1x%2").arg(width).arg(height));
        }
        for (const char *button :
             {"qt_calendar_prevmonth", "qt_calendar_nextmonth", "qt_calendar_monthbutton", "qt_calendar_yearbutton"}) {
            auto *b = calendar->findChild<QToolButton *>(QLatin1String(button));
            // Only buttons visible in the calendar count; the month and year buttons are included
            // here.
            if (b && b->isVisibleTo(calendar) && (b->height() < m_rules.minTarget || b->width() < m_rules.minTarget))
                problem(QStringLiteral("%1 is %2").arg(QLatin1String(button), sizeText(b->size())));
        }
    }

    void checkMenu(const QMenu *menu)
    {
        // Separators and hidden actions are skipped; each remaining item must be tall enough to
        // tap and wide enough for its caption.
        for (QAction *action : menu->actions()) {
            if (!action->isVisible() || action->isSeparator())
                continue;
            const QRect r = menu->actionGeometry(action);
            if (r.height() < m_rules.minTarget)
                m_problems.append({m_windowName, QStringLiteral("QAction \"%1\"").arg(withoutMnemonics(action->text())),
                                   TargetRule, QStringLiteral("%1 px high").arg(r.height())});
            const int needed = menu->fontMetrics().horizontalAdvance(withoutMnemonics(action->text()));
            if (needed > r.width())
                m_problems.append({m_windowName, QStringLiteral("QAction \"%1\"").arg(withoutMnemonics(action->text())),
                                   TextRule, QStringLiteral("needs %1 px, the item is %2").arg(needed).arg(r.width())});
        }
    }

    // The rows in view, first to last; none when the view is empty.
    static std::pair<int, int> rowsInView(const QAbstractItemView *view, int rowCount, bool table)
    {
        // An empty model gives first 0, last -1, so loops over the range run no times.
        if (rowCount <= 0)
            return {0, -1};
        int first = 0;
        int last = rowCount - 1;
        if (table) {
            auto *t = static_cast<const QTableView *>(view);
            // Only in a table are the rows under the viewport's top and bottom pixels used; rowAt
            // gives -1 below the last row, and then the last row stands.
            first = qMax(0, t->rowAt(0));
            const int bottom = t->rowAt(view->viewport()->height() - 1);
            last = bottom < 0 ? rowCount - 1 : bottom;
        }
        // The range is capped at 61 rows: with 200 rows and row 10 at the top, rows 10 to 70 are
        // checked.
        return {first, qMin(last, first + 60)};
    }

    void checkView(const QAbstractItemView *view)
    {
        const QAbstractItemModel *model = view->model();
        if (!model)
            return;
        // Row height matters as a touch target only when rows can be selected.
        const bool selectable = view->selectionMode() != QAbstractItemView::NoSelection;
        if (auto *table = qobject_cast<const QTableView *>(view)) {
            checkColumns(view, table->horizontalHeader());
            const auto [first, last] = rowsInView(view, model->rowCount(view->rootIndex()), true);
            // The first row that is too short is reported and ends the loop, so a view gets at
            // most one such problem.
            for (int row = first; row <= last; ++row) {
                if (table->isRowHidden(row))
                    continue;
                if (selectable && table->rowHeight(row) < m_rules.minTarget) {
                    add(view, TargetRule, QStringLiteral("row %1 is %2 px high").arg(row).arg(table->rowHeight(row)));
                    break;
                }
            }
            checkCells(table, first, last);
            checkCellWidgets(table, first, last);
            return;
        }
        // A tree's columns are checked, but not its rows.
        if (auto *tree = qobject_cast<const QTreeView *>(view)) {
            checkColumns(view, tree->header());
            return;
        }
        if (auto *list = qobject_cast<const QListView *>(view)) {
            const int rows = model->rowCount(view->rootIndex());
            // Only the first 60 rows are checked, and rows that are hidden or outside the viewport
            // are skipped.
            for (int row = 0; row < rows && row < 60; ++row) {
                const QModelIndex index = model->index(row, list->modelColumn(), view->rootIndex());
                if (list->isRowHidden(row))
                    continue;
                const QRect r = list->visualRect(index);
                if (r.isEmpty() || !view->viewport()->rect().intersects(r))
                    continue;
                if (selectable && r.height() < m_rules.minTarget) {
                    add(view, TargetRule, QStringLiteral("row %1 is %2 px high").arg(row).arg(r.height()));
                    break;
                }
            }
        }
    }

    void checkColumns(const QAbstractItemView *view, const QHeaderView *header)
    {
        if (!header)
            return;
        const QAbstractItemModel *model = view->model();
        // A non-empty "scrollsSideways" property lets the columns run past the view; the caption
        // checks still apply.
        const QString reason = view->property("scrollsSideways").toString();
        const int viewport = view->viewport()->width();
        for (int logical = 0; logical < header->count(); ++logical) {
            if (header->isSectionHidden(logical) || header->sectionSize(logical) == 0)
                continue;
            const QString caption = model->headerData(logical, header->orientation()).toString();
            // A caption with an underscore and no space reads as a field name, so "order_id" is
            // reported while "Order id" is not.
            if (caption.contains(u'_') && !caption.contains(u' '))
                add(view, CaptionRule, QStringLiteral("the column \"%1\"").arg(caption));
            // Measured from the grid's reading side, as it shows before anybody scrolls it.
            const int right = header->sectionPosition(logical) + header->sectionSize(logical);
            // For example, in a grid that shows 600 px, a column at 520 that is 100 wide ends at
            // 620 and is reported.
            if (reason.isEmpty() && right > viewport + 1)
                add(view, ColumnRule,
                    QStringLiteral("the column \"%1\" ends at %2 px, the grid shows %3")
                        .arg(caption)
                        .arg(right)
                        .arg(viewport));
            if (header->isVisible() && !caption.isEmpty()) {
                QStyleOptionHeader option;
                option.initFrom(header);
                option.section = logical;
                option.text = caption;
                option.orientation = header->orientation();
                option.textAlignment = header->defaultAlignment();
                // Given an empty contents size, the style returns the size a section needs for
                // this caption, including its margins.
                const QSize needed =
                    header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
                if (needed.width() > header->sectionSize(logical) + 1)
                    add(view, TextRule,
                        QStringLiteral("the caption \"%1\" needs %2 px, the column is %3")
                            .arg(caption)
                            .arg(needed.width())
                            .arg(header->sectionSize(logical)));
            }
        }
    }

    // A widget put into a grid's cell (a row's own button) stays inside its cell, clear of the next row's.
    void checkCellWidgets(const QTableView *table, int first, int last)
    {
        const QAbstractItemModel *model = table->model();
        for (int row = first; row <= last; ++row) {
            // Every column of the rows in view is visited, and the first widget found outside its
            // cell ends the whole check.
            for (int column = 0; column < model->columnCount(table->rootIndex()); ++column) {
                const QModelIndex index = model->index(row, column, table->rootIndex());
                QWidget *w = table->indexWidget(index);
                if (!w || !w->isVisibleTo(table))
                    continue;
                const QRect cell = table->visualRect(index);
                // Index widgets and visualRect share the viewport's coordinates; each cell allows
                // 1 px of slack on each side.
                if (!cell.adjusted(-1, -1, 1, 1).contains(w->geometry())) {
                    add(w, ParentRule,
                        QStringLiteral("at %1,%2 size %3 in its cell at %4,%5 size %6")
                            .arg(w->x())
                            .arg(w->y())
                            .arg(sizeText(w->size()))
                            .arg(cell.x())
                            .arg(cell.y())
                            .arg(sizeText(cell.size())));
                    return;
                }
            }
        }
    }

    // Cells of the rows in view whose text does not fit their column (a column with a painter of its own is left
    // to it).
    void checkCells(const QTableView *table, int first, int last)
    {
        const QAbstractItemModel *model = table->model();
        const QHeaderView *header = table->horizontalHeader();
        for (int column = 0; column < model->columnCount(table->rootIndex()); ++column) {
            // Hidden columns, columns of zero width, and columns with a delegate of their own are
            // not measured.
            if (table->isColumnHidden(column) || table->itemDelegateForColumn(column) ||
                header->sectionSize(column) == 0)
                continue;
            for (int row = first; row <= last; ++row) {
                if (table->isRowHidden(row))
                    continue;
                const QModelIndex index = model->index(row, column, table->rootIndex());
                const QString text = index.data(Qt::DisplayRole).toString();
                if (text.isEmpty())
                    continue;
                QFont font = table->font();
                // A font given by the model for this cell replaces the table's font.
                if (const QVariant f = index.data(Qt::FontRole); f.isValid())
                    font = f.value<QFont>();
                const QFontMetrics metrics(font);
                // 8 px of the column and 2 px of the row are held back: a 100 px column allows 92
                // px of text.
                const int room = table->columnWidth(column) - 8;
                const int height = table->rowHeight(row) - 2;
                QSize needed;
                // With word wrap the text is wrapped at the room in an unbounded height; without
                // it the text is one line per newline.
                if (table->wordWrap())
                    needed = metrics.boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, text).size();
                else
                    needed = metrics.size(0, text);
                if (needed.width() > room + 1 || needed.height() > height + 1) {
                    add(table, TextRule,
                        QStringLiteral("\"%1\" in column \"%2\" needs %3, the cell has %4x%5")
                            .arg(shortText(text), model->headerData(column, Qt::Horizontal).toString(),
                                 sizeText(needed))
                            .arg(room)
                            .arg(height));
                    // Only the first cell that does not fit is reported per column, and the next
                    // column is checked after it.
                    break;
                }
            }
        }
    }

    // m_problems grows as the checks run and is what run returns; the rules are held in a copy.
    const QWidget *m_window;
    TFitRules m_rules;
    QString m_windowName;
    QList<TFitProblem> m_problems;
};

} // namespace

QString TFitProblem::toString() const
{
    // For example: QDialog "Settings", QPushButton#ok "OK": touch target (30x30); a window-level
    // problem leaves out the widget part.
    QString line = window;
    if (!widget.isEmpty())
        line += QStringLiteral(", ") + widget;
    return line + QStringLiteral(": ") + rule + QStringLiteral(" (") + detail + u')';
}

QList<TFitProblem> CheckScreenFit(const QWidget *window, const TFitRules &rules)
{
    // A null window gives no problems.
    if (!window)
        return {};
    // Polishing first applies the style and fonts, so the sizes measured are the ones the window
    // will show.
    window->ensurePolished();
    return TChecker(window, rules).run();
}

QStringList DescribeFitProblems(const QList<TFitProblem> &problems)
{
    QStringList lines;
    // One line per problem, in the order the checks found them.
    for (const TFitProblem &p : problems)
        lines << p.toString();
    return lines;
}
