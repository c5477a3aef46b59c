// The pieces of PDF syntax the report's PDF writer is made of: numbers, strings and compressed streams.
#pragma once

#include <QByteArray>
#include <QString>

namespace PdfObjects {

// `value` with at most `decimals` decimals, without trailing zeros ("12.5", "-0.25", "3").
void appendNumber(QByteArray &out, double value, int decimals = 3);
inline QByteArray number(double value, int decimals = 3)
{
    QByteArray out;
    appendNumber(out, value, decimals);
    return out;
}
// The UTF-16 code units of `text` as hex digits, four a unit.
void appendUtf16Hex(QByteArray &out, const QString &text);
// A text string: "(...)" for plain ASCII, else UTF-16 with its byte order mark, as hex.
QByteArray textString(const QString &text);
// A stream's data as FlateDecode: zlib at a fast level (a long report's pages are mostly the same few names and
// digits, which the fastest level compresses nearly as well as the default).
QByteArray deflate(const QByteArray &data);

} // namespace PdfObjects
