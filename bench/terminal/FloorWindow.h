// The least a Qt Widgets program maps and touches to show a window, for bench_terminal's floor: a 1024×768 window with
// a column of buttons and labels in English and Arabic, painted once. Prints "value floor-<name> <KiB>" for the peak
// resident memory (VmHWM) and the resident pages of files (code, data, fonts) and anonymous memory (heap and the rest)
// after the first paint.
#pragma once

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

inline int showFloorWindow(QApplication &app)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    for (int i = 0; i < 10; ++i) {
        column->addWidget(new QPushButton(QStringLiteral("Dine-In %1").arg(i)));
        column->addWidget(new QLabel(QStringLiteral("طلب محلي %1 — Table %1").arg(i)));
    }
    window.resize(1024, 768);
    window.show();
    QTimer::singleShot(300, &app, [&app] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                const QList<QByteArray> words = line.simplified().split(' ');
                if (words.size() >= 2 && (words[0] == "VmHWM:" || words[0] == "RssFile:" || words[0] == "RssAnon:"))
                    std::printf("value floor-%s %s\n", words[0].chopped(1).toLower().constData(), words[1].constData());
            }
        }
        std::fflush(stdout);
        app.quit();
    });
    return app.exec();
}
