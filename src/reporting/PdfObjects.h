// The pieces of PDF syntax the report's PDF writer is made of: numbers, strings and compressed streams.
#pragma once

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstring>
#include <memory>

// PDF syntax being written a few bytes at a time (a page's content): appending costs a few instructions, where each
// append to a QByteArray (or a std::string) goes through its general insertion.
class TPdfBytes
{
public:
    void clear() { m_size = 0; }
    void reserve(size_t size)
    {
        if (size > m_capacity)
            grow(size);
    }
    size_t size() const { return m_size; }
    TPdfBytes &operator+=(char c)
    {
        if (m_size == m_capacity)
            grow(m_size + 1);
        m_data[m_size++] = c;
        return *this;
    }
    template <size_t N> TPdfBytes &operator+=(const char (&literal)[N])
    {
        append(literal, N - 1);
        return *this;
    }
    TPdfBytes &operator+=(const QByteArray &bytes)
    {
        append(bytes.constData(), size_t(bytes.size()));
        return *this;
    }
    void append(const char *bytes, size_t size)
    {
        if (m_capacity - m_size < size)
            grow(m_size + size);
        // Most appends are a glyph's two bytes or a number's few digits: copied here rather than by a call.
        char *to = m_data.get() + m_size;
        if (size <= 16) {
            for (size_t i = 0; i < size; ++i)
                to[i] = bytes[i];
        } else {
            std::memcpy(to, bytes, size);
        }
        m_size += size;
    }
    QByteArray toByteArray() const { return QByteArray(m_data.get(), qsizetype(m_size)); }

private:
    Q_NEVER_INLINE void grow(size_t atLeast)
    {
        const size_t capacity = std::max(atLeast, 2 * m_capacity);
        std::unique_ptr<char[]> data(new char[capacity]);
        if (m_size > 0)
            std::memcpy(data.get(), m_data.get(), m_size);
        m_data = std::move(data);
        m_capacity = capacity;
    }

    std::unique_ptr<char[]> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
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
