// Renders every touch control to a PNG (for the README and for review):
//   QT_QPA_PLATFORM=offscreen controls-gallery [folder]     (default: docs/images)
#include "controls/UPosTouchKeyboard.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextStream>

namespace {

QString g_folder;

bool save(QWidget *w, const QString &name)
{
    const QString path = QDir(g_folder).filePath(name + QStringLiteral(".png"));
    const bool ok = w->grab().save(path);
    QTextStream(stdout) << (ok ? "wrote " : "FAILED ") << path << '\n';
    return ok;
}

bool keyboards()
{
    QWidget window;
    window.setGeometry(0, 0, 800, 600);
    auto *line = new QLineEdit(&window);
    line->setGeometry(200, 20, 300, 40);
    window.show();
    TTouchKeyboard keyboard;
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
    if (TKeyButton *sym = keyboard.Popup()->FindKey(QStringLiteral("Sym+")))
        sym->click();
    ok &= save(keyboard.Popup(), QStringLiteral("keyboard-symbols"));
    keyboard.Close();
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    g_folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/images");
    QDir().mkpath(g_folder);
    bool ok = true;
    ok &= keyboards();
    return ok ? 0 : 1;
}
