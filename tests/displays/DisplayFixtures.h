// What the display tests share: the bytes of one update and the helper's options with short retry pauses.
#pragma once

#include "displays/TwoLineDisplaySerialDataUnit.h"

#include <QByteArray>
#include <QTest>

namespace DisplayFixtures {

// One display update exactly as the device must receive it.
inline QByteArray frame(const QByteArray &upper, const QByteArray &lower)
{
    QByteArray bytes("\x0C");
    if (!upper.isEmpty())
        bytes += "\x1BQA" + upper + "\r";
    if (!lower.isEmpty())
        bytes += "\x1BQB" + lower + "\r";
    return bytes;
}

inline TTwoLineDisplayHelper::Options fastOptions(int retryPauseMs = 200)
{
    TTwoLineDisplayHelper::Options options;
    options.retryPauseMs = retryPauseMs;
    options.codePage = "windows-1256";
    return options;
}

} // namespace DisplayFixtures

// Skips the test where the machine gives no pseudo-terminal pair.
#define REQUIRE_PTY(pty)                                                                                               \
    if (!(pty).isOpen())                                                                                               \
        QSKIP(qPrintable((pty).error()));
