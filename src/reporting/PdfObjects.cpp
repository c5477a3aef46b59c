/*
 * Formats numbers, text strings and compressed streams as PDF syntax. Both appendNumber overloads
 * share one formatter that writes digits from the end of a stack buffer; textString chooses a
 * literal or a UTF-16 hex string, and deflate compresses stream data with one libdeflate
 * compressor per thread.
 */
#include "reporting/PdfObjects.h"

#include <algorithm>
#include <cmath>
#include <libdeflate.h>
#include <memory>

namespace PdfObjects {

namespace {

// Writes `value` into the end of `buffer` (32 bytes) and returns where it starts.
int formatNumber(char *buffer, double value, int decimals)
{
    // Decimals are clamped to 0–5 and the value is rounded once: 12.5 with 3 decimals becomes
    // 12500, split into 12 and 500, and 500 loses its trailing zeros to print "12.5".
    static const long long powers[] = {1, 10, 100, 1000, 10000, 100000};
    decimals = std::clamp(decimals, 0, 5);
    const long long scale = powers[decimals];
    long long scaled = std::llround(value * double(scale));
    int at = 32;
    const bool negative = scaled < 0;
    if (negative)
        scaled = -scaled;
    long long whole = scaled / scale;
    long long fraction = scaled % scale;
    int places = decimals;
    while (places > 0 && fraction % 10 == 0) {
        fraction /= 10;
        --places;
    }
    if (places > 0) {
        for (int i = 0; i < places; ++i) {
            buffer[--at] = char('0' + fraction % 10);
            fraction /= 10;
        }
        buffer[--at] = '.';
    }
    // A do-while writes at least one digit, so 0.25 prints as "0.25" and 0 as "0".
    do {
        buffer[--at] = char('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    // A value that rounds to 0 prints with no minus sign.
    if (negative && (scaled != 0))
        buffer[--at] = '-';
    return at;
}

} // namespace

void appendNumber(QByteArray &out, double value, int decimals)
{
    char buffer[32];
    const int at = formatNumber(buffer, value, decimals);
    out.append(buffer + at, 32 - at);
}

void appendNumber(TPdfBytes &out, double value, int decimals)
{
    char buffer[32];
    const int at = formatNumber(buffer, value, decimals);
    out.append(buffer + at, size_t(32 - at));
}

QByteArray textString(const QString &text)
{
    bool ascii = true;
    for (QChar c : text) {
        // Only printable ASCII 0x20–0x7E keeps the literal form; a newline or any other character
        // turns the whole string into hex.
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        QByteArray out = "(";
        for (QChar c : text) {
            // Parentheses and backslash are escaped, as a literal string requires.
            if (c == u'(' || c == u')' || c == u'\\')
                out += '\\';
            out += char(c.unicode());
        }
        return out + ')';
    }
    QByteArray out = "<FEFF";
    appendUtf16Hex(out, text);
    return out + '>';
}

void appendUtf16Hex(QByteArray &out, const QString &text)
{
    static const char digits[] = "0123456789ABCDEF";
    for (QChar c : text) {
        // Four capital hex digits for each UTF-16 unit: "é" gives 00E9.
        const char16_t u = c.unicode();
        out += digits[(u >> 12) & 15];
        out += digits[(u >> 8) & 15];
        out += digits[(u >> 4) & 15];
        out += digits[u & 15];
    }
}

QByteArray deflate(const QByteArray &data)
{
    // One compressor a thread, made once: it holds some hundreds of KiB of tables that making anew for each page
    // would cost more than compressing it.
    struct TCompressorEnd {
        void operator()(libdeflate_compressor *compressor) const { libdeflate_free_compressor(compressor); }
    };
    // thread_local: each thread makes its compressor at level 1 on its first call and frees it
    // when the thread ends.
    thread_local const std::unique_ptr<libdeflate_compressor, TCompressorEnd> compressor(
        libdeflate_alloc_compressor(1));
    // A failed allocation gives an empty result, as does a failed compression below.
    if (!compressor)
        return {};
    QByteArray out(qsizetype(libdeflate_zlib_compress_bound(compressor.get(), size_t(data.size()))), Qt::Uninitialized);
    const size_t size = libdeflate_zlib_compress(compressor.get(), data.constData(), size_t(data.size()), out.data(),
                                                 size_t(out.size()));
    if (size == 0)
        return {};
    out.truncate(qsizetype(size));
    // The bound leaves room for incompressible data; squeeze gives back what compression did not
    // use.
    out.squeeze();
    return out;
}

} // namespace PdfObjects
