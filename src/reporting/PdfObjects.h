// The pieces of PDF syntax the report's PDF writer is made of: numbers, strings and compressed streams.
#pragma once

#include <QByteArray>
#include <QString>
#include <string>

// PDF syntax being written a few bytes at a time (a page's content): appending costs a few instructions, where each
// append to a QByteArray goes through its general insertion.
class TPdfBytes
{
public:
    void clear() { m_bytes.clear(); }
    void reserve(size_t size) { m_bytes.reserve(size); }
    size_t size() const { return m_bytes.size(); }
    TPdfBytes &operator+=(char c)
    {
        m_bytes.push_back(c);
        return *this;
    }
    template <size_t N> TPdfBytes &operator+=(const char (&literal)[N])
    {
        m_bytes.append(literal, N - 1);
        return *this;
    }
    TPdfBytes &operator+=(const QByteArray &bytes)
    {
        m_bytes.append(bytes.constData(), size_t(bytes.size()));
        return *this;
    }
    void append(const char *bytes, size_t size) { m_bytes.append(bytes, size); }
    QByteArray toByteArray() const { return QByteArray(m_bytes.data(), qsizetype(m_bytes.size())); }

private:
    std::string m_bytes;
};

namespace PdfObjects {

// `value` with at most `decimals` decimals, without trailing zeros ("12.5", "-0.25", "3").
void appendNumber(QByteArray &out, double value, int decimals = 3);
void appendNumber(TPdfBytes &out, double value, int decimals = 3);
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
// A stream's data as FlateDecode (the zlib format) at the fastest level, by libdeflate: a long report's pages are
// mostly the same few names and digits, which its fastest level compresses as well as zlib's default, in less time
// than zlib's fastest.
QByteArray deflate(const QByteArray &data);

} // namespace PdfObjects
