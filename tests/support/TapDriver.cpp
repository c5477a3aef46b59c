#include "TapDriver.h"

#include "controls/UPosTouchKeyboard.h"
#include "controls/UTouchCalcEdit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QThread>

namespace TapDriver {

namespace {

TFailureHandler &failureHandler()
{
    static TFailureHandler handler = [](const QString &what) {
        QTest::qFail(what.toUtf8().constData(), __FILE__, __LINE__);
    };
    return handler;
}

} // namespace

TFailureHandler setFailureHandler(TFailureHandler handler)
{
    return std::exchange(failureHandler(), std::move(handler));
}

bool check(bool ok, const QString &what)
{
    if (!ok && failureHandler())
        failureHandler()(what);
    return ok;
}

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (done())
            return true;
        if (timer.elapsed() > ms)
            return false;
        QThread::usleep(200);
    }
}

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

bool tap(QWidget *w, QPoint at)
{
    if (!check(w != nullptr, QStringLiteral("a widget to tap is missing")))
        return false;
    if (!w->window()->isVisible())
        w->window()->show();
    if (!check(w->isVisible() && w->isEnabled(), QStringLiteral("%1 cannot be tapped").arg(w->objectName())))
        return false;
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at == QPoint(-1, -1) ? w->rect().center() : at);
    return true;
}

bool tapRow(QTableView *grid, int row)
{
    if (!check(grid && row >= 0 && row < grid->model()->rowCount(), QStringLiteral("no row %1 to tap").arg(row)))
        return false;
    const QModelIndex index = grid->model()->index(row, grid->model()->columnCount() / 2);
    grid->scrollTo(index);
    return tap(grid->viewport(), grid->visualRect(index).center());
}

bool pick(QComboBox *combo, const QString &text)
{
    const int index = combo->findText(text);
    if (!check(index >= 0, QStringLiteral("no \"%1\" to pick").arg(text)))
        return false;
    for (int attempt = 0; attempt < 3 && combo->currentIndex() != index; ++attempt) {
        tap(combo);
        QAbstractItemView *view = combo->view();
        if (!waitFor([&] { return view->isVisible(); }))
            continue;
        const QModelIndex entry = view->model()->index(index, combo->modelColumn(), view->rootIndex());
        // A list shown for the first time may lay its rows out anew as it shows: the tap goes where the entry is now.
        QCoreApplication::processEvents();
        view->doItemsLayout();
        view->scrollTo(entry);
        // The list does not take the release of the tap that opened it: tap the entry until the list takes it. A
        // finger comes down where it lands: the list follows it there, then takes the tap.
        waitFor([&] {
            if (view->isVisible()) {
                const QPoint at = view->visualRect(entry).center();
                QTest::mouseMove(view->viewport(), at);
                QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            }
            return !view->isVisible();
        });
    }
    return check(combo->currentIndex() == index, QStringLiteral("\"%1\" was not picked").arg(text));
}

bool typeOnKeyboard(QLineEdit *field, const QString &text)
{
    if (!tap(field))
        return false;
    TKeyboardPopup *keyboard = nullptr;
    if (!check(waitFor([&] { return (keyboard = shownPopup<TKeyboardPopup>()) != nullptr; }),
               QStringLiteral("no keyboard came up")))
        return false;
    auto key = [keyboard](const QString &caption) -> QAbstractButton * {
        for (QAbstractButton *b : keyboard->findChildren<QAbstractButton *>()) {
            if (b->isVisible() && b->text().compare(caption, Qt::CaseInsensitive) == 0)
                return b;
        }
        return nullptr;
    };
    if (QAbstractButton *clear = key(QStringLiteral("Clear")))
        tap(clear);
    for (const QChar c : text) {
        QAbstractButton *b = key(c == u' ' ? QStringLiteral("Space") : QString(c));
        if (!check(b != nullptr, QStringLiteral("no key \"%1\" on the keyboard").arg(c)) || !tap(b))
            return false;
    }
    if (!tap(key(QStringLiteral("OK"))) ||
        !check(waitFor([&] { return !keyboard->isVisible(); }), QStringLiteral("the keyboard stayed up")))
        return false;
    return check(field->text().toLower() == text.toLower(),
                 QStringLiteral("typed \"%1\", shown \"%2\"").arg(text, field->text()));
}

bool typeOnKeypad(TTouchCalcEdit *edit, TMoney amount)
{
    if (!tap(edit))
        return false;
    TCalcPopup *pad = nullptr;
    if (!check(waitFor([&] { return (pad = shownPopup<TCalcPopup>()) != nullptr; }),
               QStringLiteral("no keypad came up")))
        return false;
    tap(pad->Key(QStringLiteral("C")));
    for (const QChar c : amount.toShortestString()) {
        if (!tap(pad->Key(QString(c))))
            return false;
    }
    if (!tap(pad->Key(QStringLiteral("OK"))) ||
        !check(waitFor([&] { return !pad->isVisible(); }), QStringLiteral("the keypad stayed up")))
        return false;
    return check(edit->ExactValue() == amount,
                 QStringLiteral("the keypad did not take %1").arg(amount.toShortestString()));
}

namespace {

QString describeField(const QWidget *field)
{
    QString name = QString::fromLatin1(field->metaObject()->className());
    const QWidget *named = field;
    while (named && named->objectName().isEmpty() && named != field->window())
        named = named->parentWidget();
    if (named && !named->objectName().isEmpty())
        name += u'#' + named->objectName();
    return name;
}

// Every text field a person could tap now: shown, enabled and not read-only.
QList<QWidget *> editableFields(QWidget *window)
{
    QList<QWidget *> fields;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->window() != window || !w->isVisibleTo(window) || !w->isEnabled())
            continue;
        QWidget *field = TTouchKeyboard::TextFieldOf(w);
        if (field == w && TTouchKeyboard::CanEdit(field))
            fields << field;
    }
    return fields;
}

QWidget *shownKeyboardOrKeypad()
{
    if (auto *keyboard = shownPopup<TKeyboardPopup>())
        return keyboard;
    return shownPopup<TCalcPopup>();
}

} // namespace

QStringList keyboardProblems(QWidget *window)
{
    QStringList problems;
    const QString windowName = QString::fromLatin1(window->metaObject()->className());
    for (const QPointer<QWidget> field : editableFields(window)) {
        if (!field || !field->isVisible())
            continue;
        const QString name = windowName + QStringLiteral(", ") + describeField(field);
        if (QWidget *keypad = TypedByKeypad(field)) {
            if (!keypad->isVisible() || !keypad->isEnabled() || keypad->window() != window)
                problems << name + QStringLiteral(": typed with a keypad that is not in view");
            continue;
        }
        if (!NoKeyboardReason(field).isEmpty())
            continue;
        QWidget *tapped = field;
        if (auto *area = qobject_cast<QAbstractScrollArea *>(field.data()))
            tapped = area->viewport();
        QTest::mouseClick(tapped, Qt::LeftButton, Qt::NoModifier, tapped->rect().center());
        QWidget *shown = shownKeyboardOrKeypad();
        if (!shown) {
            problems << name + QStringLiteral(": a tap brings up no keyboard");
            continue;
        }
        if (field) {
            const QRect fieldRect(field->mapToGlobal(QPoint(0, 0)), field->size());
            const QRect over = shown->frameGeometry().intersected(fieldRect);
            if (!over.isEmpty())
                problems << name + QStringLiteral(": the keyboard covers %1x%2 of the field")
                                       .arg(over.width())
                                       .arg(over.height());
        }
        shown->close();
        QCoreApplication::processEvents();
    }
    return problems;
}

} // namespace TapDriver
