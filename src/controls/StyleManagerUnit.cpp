#include "controls/StyleManagerUnit.h"

#include "controls/ComboPopupGuard.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QPalette>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleFactory>

Q_LOGGING_CATEGORY(lcStyle, "pelvoro.app.style")

const QString TStyleManager::CorvaneModernV5 = QStringLiteral("Corvane Modern V5");

// The style's images live in a resource of this static library; the linker keeps it only when asked for.
static void initStyleResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(corvanemodern);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

// Ink on paper: near-black text on white and light grey, one deep blue for everything that acts.
const QColor Ink(0x11, 0x18, 0x27);
const QColor Paper(0xFF, 0xFF, 0xFF);
const QColor Canvas(0xF3, 0xF4, 0xF6);
const QColor Primary(0x0B, 0x3D, 0x91);
const QColor Muted(0x6B, 0x72, 0x80);
const QColor Faint(0x9C, 0xA3, 0xAF);

QPalette modernPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, Canvas);
    p.setColor(QPalette::WindowText, Ink);
    p.setColor(QPalette::Base, Paper);
    p.setColor(QPalette::AlternateBase, QColor(0xF9, 0xFA, 0xFB));
    p.setColor(QPalette::Text, Ink);
    p.setColor(QPalette::Button, QColor(0xE5, 0xE7, 0xEB));
    p.setColor(QPalette::ButtonText, Ink);
    p.setColor(QPalette::BrightText, Paper);
    p.setColor(QPalette::Highlight, Primary);
    p.setColor(QPalette::HighlightedText, Paper);
    p.setColor(QPalette::Link, Primary);
    p.setColor(QPalette::ToolTipBase, Ink);
    p.setColor(QPalette::ToolTipText, Paper);
    p.setColor(QPalette::PlaceholderText, Muted);
    p.setColor(QPalette::Light, Paper);
    p.setColor(QPalette::Midlight, QColor(0xE5, 0xE7, 0xEB));
    p.setColor(QPalette::Mid, Faint);
    p.setColor(QPalette::Dark, Muted);
    p.setColor(QPalette::Shadow, Ink);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, Faint);
    p.setColor(QPalette::Disabled, QPalette::Highlight, Muted);
    return p;
}

// Every control a finger uses is at least 48 pixels tall; focus shows as an amber ring. Hidden text shows
// as "*" (a widget's own sheet cannot set that character while this one is in force). A drop-down opens a list
// (combobox-popup: 0) rather than a menu, whose entries would not take the list's item height; scroll bars are as
// thick as a button is high, with a handle to drag and no arrows (a tap beside the handle pages), and a calendar's days
// as large as a button.
const char ModernStyleSheet[] = R"(
QPushButton, QToolButton {
    min-height: 44px; min-width: 96px; padding: 0px 20px;
    border: 2px solid #0B3D91; border-radius: 6px;
    background: #0B3D91; color: #FFFFFF; font-weight: 600;
}
QPushButton:hover, QToolButton:hover { background: #0E4DB8; border-color: #0E4DB8; }
QPushButton:pressed, QToolButton:pressed { background: #082C69; border-color: #082C69; }
QPushButton:focus, QToolButton:focus { border-color: #F59E0B; }
QPushButton:disabled, QToolButton:disabled { background: #D1D5DB; border-color: #D1D5DB; color: #4B5563; }
QComboBox {
    min-height: 44px; padding: 0px 12px; combobox-popup: 0;
    border: 2px solid #6B7280; border-radius: 6px; background: #FFFFFF; color: #111827;
}
QComboBox:focus { border-color: #0B3D91; }
QComboBox::drop-down {
    subcontrol-origin: padding; subcontrol-position: center right; width: 44px;
    border: none; border-left: 1px solid #D1D5DB;
}
QComboBox::down-arrow { image: url(:/styles/corvane-modern/combo-arrow.svg); width: 20px; height: 12px; }
QComboBox::down-arrow:disabled { image: url(:/styles/corvane-modern/combo-arrow-disabled.svg); }
QComboBox QAbstractItemView { border: 2px solid #0B3D91; padding: 0px 8px; selection-background-color: #0B3D91; }
QComboBox QAbstractItemView::item { min-height: 48px; }
QLineEdit, QSpinBox, QDoubleSpinBox, QDateEdit, QTimeEdit, QDateTimeEdit {
    min-height: 44px; padding: 0px 10px;
    border: 2px solid #6B7280; border-radius: 6px; background: #FFFFFF; color: #111827;
    selection-background-color: #0B3D91; selection-color: #FFFFFF;
    lineedit-password-character: 42;
}
QPlainTextEdit, QTextEdit, QListView, QTreeView, QTableView {
    border: 2px solid #6B7280; border-radius: 6px; background: #FFFFFF; color: #111827;
    selection-background-color: #0B3D91; selection-color: #FFFFFF;
}
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus { border-color: #0B3D91; }
QHeaderView::section {
    min-height: 40px; padding: 0px 8px; background: #E5E7EB; color: #111827; font-weight: 600;
    border: none; border-right: 1px solid #D1D5DB; border-bottom: 2px solid #0B3D91;
}
QProgressBar {
    border: 2px solid #0B3D91; border-radius: 6px;
    background: #E5E7EB; color: #111827; text-align: center; font-weight: 600;
}
QProgressBar::chunk { background: #15803D; border-radius: 3px; }
QCheckBox, QRadioButton { min-height: 48px; spacing: 12px; }
QCheckBox::indicator, QRadioButton::indicator { width: 28px; height: 28px; }
QTabBar::tab { min-height: 44px; padding: 0px 20px; }
QMenuBar::item { padding: 12px 16px; }
QMenu::item { padding: 12px 32px 12px 20px; }
QMenu::item:selected { background: #0B3D91; color: #FFFFFF; }
QScrollBar:vertical { width: 48px; background: #E5E7EB; margin: 0px; }
QScrollBar:horizontal { height: 48px; background: #E5E7EB; margin: 0px; }
QScrollBar::handle { background: #9CA3AF; border-radius: 6px; margin: 4px; }
QScrollBar::handle:pressed { background: #6B7280; }
QScrollBar::handle:vertical { min-height: 48px; }
QScrollBar::handle:horizontal { min-width: 48px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QDateEdit, QDateTimeEdit { min-width: 140px; }
QDateEdit::drop-down, QDateTimeEdit::drop-down {
    subcontrol-origin: padding; subcontrol-position: center right; width: 44px;
    border: none; border-left: 1px solid #D1D5DB;
}
QDateEdit::down-arrow, QDateTimeEdit::down-arrow {
    image: url(:/styles/corvane-modern/combo-arrow.svg); width: 20px; height: 12px;
}
QCalendarWidget { min-width: 420px; min-height: 400px; }
QCalendarWidget QToolButton { min-width: 44px; padding: 0px 8px; }
QCalendarWidget QAbstractItemView { font-size: 14pt; }
QToolTip { background: #111827; color: #FFFFFF; border: none; padding: 6px; }
)";

constexpr int ModernPointSize = 12;

} // namespace

TStyleManager &TStyleManager::instance()
{
    static TStyleManager manager;
    return manager;
}

QStringList TStyleManager::styleNames() const
{
    QStringList names = QStyleFactory::keys();
    names.append(CorvaneModernV5);
    return names;
}

bool TStyleManager::setStyle(const QString &name, QString *error)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    const bool modern = name.compare(CorvaneModernV5, Qt::CaseInsensitive) == 0;
    QStyle *style = app ? QStyleFactory::create(modern ? QStringLiteral("Fusion") : name) : nullptr;
    if (!style) {
        if (error)
            *error = QStringLiteral("The style \"%1\" could not be loaded.").arg(name);
        return false;
    }
    if (!m_plainFont)
        m_plainFont = QApplication::font();

    // The sheet goes first so that the new style is not wrapped by the old sheet's rules.
    app->setStyleSheet(QString());
    QApplication::setStyle(style);
    // The style would draw a button once and keep the drawing in Qt's pixmap cache, under a key that includes the
    // widget's palette; the style sheet gives each widget a palette of its own, so a screen's drawings are of no use
    // once the screen is closed and every opening draws its own. Qt 6.4 keeps the text of every key it was ever given
    // (about 280 bytes each) even after the drawing is dropped, whatever the cache's limit: over a shift the
    // terminal grew by about 10 KiB an order. With no room at all nothing is kept; the few controls the style draws
    // itself (bevels, arrows, ticks) are drawn each time they are painted.
    QPixmapCache::setCacheLimit(0);
    // Every screen styles its combo boxes with a sheet: what the style works out for their lists must go with them.
    InstallComboPopupGuard(*app);
    if (modern) {
        initStyleResources();
        QFont font = *m_plainFont;
        font.setPointSize(ModernPointSize);
        QApplication::setFont(font);
        QApplication::setPalette(modernPalette());
        app->setStyleSheet(QString::fromUtf8(ModernStyleSheet));
        m_active = CorvaneModernV5;
    } else {
        QApplication::setFont(*m_plainFont);
        QApplication::setPalette(style->standardPalette());
        m_active = style->name();
        for (const QString &key : QStyleFactory::keys()) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                m_active = key;
        }
    }
    qCInfo(lcStyle) << "style" << m_active;
    if (error)
        error->clear();
    return true;
}

bool TStyleManager::trySetStyle(const QString &name, bool showErrorDialog)
{
    QString error;
    if (setStyle(name, &error))
        return true;
    qCWarning(lcStyle).noquote() << error;
    if (showErrorDialog)
        (m_showMessage ? m_showMessage : TMessageBoxFunc(showPlainErrorBox))(error, QStringLiteral("Style"));
    return false;
}
