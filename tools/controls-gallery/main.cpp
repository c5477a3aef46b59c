// Renders every touch control to a PNG, for the README and for review:
//   QT_QPA_PLATFORM=offscreen controls-gallery [folder]     (default: docs/images)
#include "controls/UDBIDComboBox.h"
#include "controls/UFetchingDataForm.h"
#include "controls/UPosTouchKeyboard.h"
#include "controls/UTouchCalcEdit.h"
#include "controls/UTouchCheckbox.h"
#include "controls/UTouchModifierList.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QTextStream>

namespace {

// Output folder, set once in main before any picture is saved; a relative path is taken from the
// current directory.
QString g_folder;

// Writes `name`.png into the folder, its format following the suffix, and reports "wrote" or
// "FAILED" on stdout; the result is ANDed into main's exit status.
bool saveImage(const QImage &image, const QString &name)
{
    const QString path = QDir(g_folder).filePath(name + QStringLiteral(".png"));
    const bool ok = image.save(path);
    QTextStream(stdout) << (ok ? "wrote " : "FAILED ") << path << '\n';
    return ok;
}

// Grabs the widget as it is drawn now, so it must already be shown and laid out.
bool save(QWidget *w, const QString &name)
{
    QCoreApplication::processEvents(); // scroll bars show and hide on a queued call
    return saveImage(w->grab().toImage(), name);
}

// Several widgets' pictures on one light background, each at its place.
bool saveComposite(const QList<std::pair<QWidget *, QPoint>> &parts, const QString &name)
{
    // A null QRect united with the first part's rectangle becomes that rectangle, so `bounds`
    // covers only the parts, not the origin.
    QRect bounds;
    QList<std::pair<QPixmap, QPoint>> pictures;
    for (const auto &[w, at] : parts) {
        QPixmap pm = w->grab();
        pictures.append({pm, at});
        // The logical size is used so that high-DPI pixmaps are measured in the same units as
        // `at`.
        bounds |= QRect(at, pm.deviceIndependentSize().toSize());
    }
    // Parts are drawn at their absolute points from (0,0), and callers place them from (10,10), so
    // the 10 added pixels make up for that offset on the right and bottom: an edit 260 wide at
    // x=10 ends exactly at the image's width of 270.
    QImage image(bounds.adjusted(0, 0, 10, 10).size(), QImage::Format_ARGB32);
    image.fill(QColor(0xF0, 0xF0, 0xF0));
    QPainter p(&image);
    for (const auto &[pm, at] : pictures)
        p.drawPixmap(at, pm);
    p.end();
    return saveImage(image, name);
}

// One host window and line edit serve every mode; each popup is shown for the edit, saved and
// closed before the next.
bool keyboards()
{
    QWidget window;
    window.setGeometry(0, 0, 800, 600);
    auto *line = new QLineEdit(&window);
    line->setGeometry(200, 20, 300, 40);
    window.show();
    TTouchKeyboard keyboard; // as the data module sets it up
    keyboard.SetKeyWidth(40);
    keyboard.SetKeyHeight(40);
    bool ok = true;

    line->setText(QStringLiteral("Table 12, no onions"));
    keyboard.PopupForMode(line, QStringLiteral("Notes"), kmEnglish);
    ok &= save(keyboard.Popup(), QStringLiteral("keyboard-english"));
    keyboard.Close();

    line->setText(QStringLiteral("بدون بصل"));
    keyboard.PopupForMode(line, QStringLiteral("Notes"), kmArabic);
    ok &= save(keyboard.Popup(), QStringLiteral("keyboard-arabic"));
    keyboard.Close();

    line->setText(QStringLiteral("0501234567"));
    keyboard.PopupForMode(line, QStringLiteral("Mobile"), kmNumeric);
    ok &= save(keyboard.Popup(), QStringLiteral("keyboard-numeric"));
    // When no "Sym+" key exists, keyboard-symbols shows the numeric page again.
    if (TKeyButton *sym = keyboard.Popup()->FindKey(QStringLiteral("Sym+")))
        sym->click();
    ok &= save(keyboard.Popup(), QStringLiteral("keyboard-symbols"));
    keyboard.Close();
    return ok;
}

// Shows the calculator mid-entry: after "C" the keys type 12 + 7.5, with the popup pictured right
// under the edit.
bool calculator()
{
    QWidget window;
    window.setGeometry(0, 0, 800, 600);
    auto *edit = new TTouchCalcEdit(&window);
    edit->setGeometry(20, 20, 260, 48);
    edit->SetCurrencySymbol(QStringLiteral("SAR"));
    edit->SetCurrencyDecimals(2);
    edit->SetValue(1234.5L);
    window.show();
    edit->ShowCalc();
    TCalcPopup *popup = edit->CalcPopup();
    for (const char *key : {"C", "1", "2", "+", "7", ".", "5"})
        popup->PressKey(QString::fromLatin1(key));
    const bool ok =
        saveComposite({{edit, QPoint(10, 10)}, {popup, QPoint(10, 10 + edit->height())}}, QStringLiteral("calc-edit"));
    popup->hide();
    return ok;
}

// The same six rows fill both languages, with consecutive ids from one start value; the first and
// fourth rows start selected.
void fillModifiers(TTouchModifierList &list)
{
    struct Row {
        const char16_t *pl;
        const char16_t *sl;
        qint64 price;
        bool selected;
    };
    const Row rows[] = {
        {u"Extra cheese", u"جبن إضافي", 25000, true},
        {u"No onions", u"بدون بصل", 0, false},
        {u"Jalapeños", u"هالابينو", 15000, false},
        {u"Crispy bacon", u"لحم مقدد مقرمش", 40000, true},
        {u"Gluten-free bun", u"خبز خالٍ من الغلوتين", 30000, false},
        {u"Double patty with smoked cheddar and caramelised onions", u"شريحة لحم مزدوجة مع جبن شيدر مدخن", 75000,
         false},
    };
    qint64 id = 9007199254740993LL;
    for (const Row &r : rows)
        list.Items().Add(id++, QString::fromUtf16(r.pl), QString::fromUtf16(r.sl), TMoney::fromRaw(r.price), TMoney(),
                         r.selected);
}

// The English list allows at most three choices; the Arabic one is right-to-left with the
// secondary-language captions shown first.
bool modifierLists()
{
    bool ok = true;
    TTouchModifierList english;
    english.SetCurrencySymbol(QStringLiteral("SAR"));
    english.SetCurrencyDecimals(2);
    english.SetMaxChoice(3);
    fillModifiers(english);
    english.resize(380, 380);
    english.show();
    ok &= save(&english, QStringLiteral("modifier-list-english"));

    TTouchModifierList arabic;
    arabic.setLayoutDirection(Qt::RightToLeft);
    arabic.SetPrimaryLanguage(plSecondary);
    arabic.SetCurrencySymbol(QStringLiteral("ر.س"));
    arabic.SetCurrencyDecimals(2);
    arabic.SetTotalCaption(QStringLiteral("المجموع"));
    fillModifiers(arabic);
    arabic.resize(380, 380);
    arabic.show();
    ok &= save(&arabic, QStringLiteral("modifier-list-arabic"));
    return ok;
}

// The panel's height of 5*52+8 = 268 fits five 48-pixel boxes at 52-pixel steps from y=4, the last
// one ending at 260.
bool checkboxes()
{
    QWidget panel;
    panel.setAutoFillBackground(true);
    QPalette pal = panel.palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel.setPalette(pal);
    panel.resize(360, 5 * 52 + 8);
    int y = 4;
    auto add = [&](const QString &pl, const QString &sl, TCheckBoxState state) {
        auto *box = new TTouchCheckbox(&panel);
        box->SetCaption_PL(pl);
        box->SetCaption_SL(sl);
        // The grayed state is allowed only on the box that shows it.
        box->SetAllowGrayed(state == cbGrayed);
        box->SetState(state);
        box->setGeometry(4, y, 352, 48);
        y += 52;
        return box;
    };
    add(QStringLiteral("Print tax invoice"), QString(), cbChecked);
    add(QStringLiteral("Print accountant copy"), QString(), cbUnchecked);
    add(QStringLiteral("Kitchen copy (some printers)"), QString(), cbGrayed);
    // The fourth box is pictured disabled while checked.
    add(QStringLiteral("Send receipt by SMS"), QString(), cbChecked)->setEnabled(false);
    TTouchCheckbox *arabic =
        add(QStringLiteral("Print tax invoice"), QStringLiteral("طباعة الفاتورة الضريبية"), cbChecked);
    arabic->SetPrimaryLanguage(plSecondary);
    arabic->setLayoutDirection(Qt::RightToLeft);
    panel.show();
    return save(&panel, QStringLiteral("checkbox"));
}

// The choose item goes first, then ids as 64-bit values up to the largest qint64; the selection is
// made by id, and the open list is pictured 4 pixels under the combo.
bool comboBox()
{
    QWidget window;
    window.setGeometry(0, 0, 800, 600);
    auto *combo = new TDBIDComboBox(&window);
    combo->setGeometry(20, 20, 300, 48);
    combo->SetShowChooseItem(true);
    combo->AddItem(combo->ChooseText(), combo->ChooseValue());
    combo->AddItem(QStringLiteral("Main Hall"), QVariant(qint64(9007199254740993LL)));
    combo->AddItem(QStringLiteral("Terrace"), QVariant(qint64(9007199254740994LL)));
    combo->AddItem(QStringLiteral("Family Section"), QVariant(qint64(9223372036854775807LL)));
    combo->AddItem(QStringLiteral("قسم العائلات"), QVariant(qint64(42)));
    combo->SetSelectedID(QVariant(qint64(9007199254740994LL)));
    window.show();
    combo->showPopup();
    // The top-level window of the popup's view is grabbed, so the list's frame is in the picture
    // too.
    QWidget *list = combo->view()->window();
    const bool ok = saveComposite({{combo, QPoint(10, 10)}, {list, QPoint(10, 10 + combo->height() + 4)}},
                                  QStringLiteral("combo-box"));
    combo->hidePopup();
    return ok;
}

bool waitBox()
{
    TFetchingDataForm wait;
    wait.ShowAndPaint();
    const bool ok = save(&wait, QStringLiteral("wait-box"));
    wait.hide();
    return ok;
}

} // namespace

// Creates the folder with any parents, then tries every picture even after a failure, because &=
// does not short-circuit; exits with 1 if any picture failed.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    g_folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/images");
    QDir().mkpath(g_folder);
    bool ok = true;
    ok &= keyboards();
    ok &= calculator();
    ok &= modifierLists();
    ok &= checkboxes();
    ok &= comboBox();
    ok &= waitBox();
    return ok ? 0 : 1;
}
