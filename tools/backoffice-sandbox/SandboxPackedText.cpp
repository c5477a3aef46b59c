#include "SandboxPackedText.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <zlib.h>

namespace sandbox {

struct PackedBlock {
    PackedBlock(size_t size, std::shared_ptr<const std::string> dictionary)
        : bytes(new char[size]), capacity(size), dictionary(std::move(dictionary))
    {}
    std::unique_ptr<char[]> bytes;
    size_t capacity;
    // What the texts of the block were packed against: the first text its packer saw.
    std::shared_ptr<const std::string> dictionary;
};

namespace {

constexpr size_t BlockSize = 256 * 1024;
// An 8 KB window holds an order and the dictionary's share that matters; a larger one would cost every
// request thread its memory for little gain.
constexpr int WindowBits = 13;
constexpr int MemoryLevel = 7;

// One compressor per request thread, set up once: a fresh one would allocate and clear its tables for
// every order.
class Deflater
{
public:
    Deflater()
    {
        // The fastest level: the order is kept on the request's own time.
        m_ready =
            deflateInit2(&m_stream, Z_BEST_SPEED, Z_DEFLATED, WindowBits, MemoryLevel, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater()
    {
        if (m_ready)
            deflateEnd(&m_stream);
    }
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;

    // The packed bytes, valid until the next call.
    const std::string &pack(const std::string &text, const std::string &dictionary)
    {
        if (!m_ready || deflateReset(&m_stream) != Z_OK ||
            deflateSetDictionary(&m_stream, reinterpret_cast<const Bytef *>(dictionary.data()),
                                 uInt(dictionary.size())) != Z_OK)
            throw std::runtime_error("a text could not be compressed");
        m_out.resize(deflateBound(&m_stream, uLong(text.size())));
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
        m_stream.avail_in = uInt(text.size());
        m_stream.next_out = reinterpret_cast<Bytef *>(m_out.data());
        m_stream.avail_out = uInt(m_out.size());
        if (deflate(&m_stream, Z_FINISH) != Z_STREAM_END)
            throw std::runtime_error("a text could not be compressed");
        m_out.resize(m_stream.total_out);
        return m_out;
    }

private:
    z_stream m_stream{};
    bool m_ready = false;
    std::string m_out;
};

} // namespace

PackedText TextPacker::pack(const std::string &text)
{
    // Orders and requests repeat the same member names and much of the same values: packed against the
    // first text, each takes a fraction of what it takes alone.
    if (!m_dictionary)
        m_dictionary = std::make_shared<const std::string>(text.substr(0, size_t(1) << WindowBits));
    thread_local Deflater deflater;
    const std::string &bytes = deflater.pack(text, *m_dictionary);
    if (!m_block || m_used + bytes.size() > m_block->capacity) {
        m_block = std::make_shared<PackedBlock>(std::max(BlockSize, bytes.size()), m_dictionary);
        m_used = 0;
    }
    std::memcpy(m_block->bytes.get() + m_used, bytes.data(), bytes.size());
    PackedText packed;
    packed.m_block = m_block;
    packed.m_offset = uint32_t(m_used);
    packed.m_packedSize = uint32_t(bytes.size());
    packed.m_size = uint32_t(text.size());
    m_used += bytes.size();
    return packed;
}

std::string PackedText::text() const
{
    std::string out(m_size, '\0');
    if (m_size == 0)
        return out;
    if (!m_block)
        throw std::runtime_error("a kept text cannot be read");
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        throw std::runtime_error("a kept text cannot be read");
    stream.next_in = reinterpret_cast<Bytef *>(m_block->bytes.get() + m_offset);
    stream.avail_in = m_packedSize;
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = m_size;
    int result = inflate(&stream, Z_FINISH);
    if (result == Z_NEED_DICT && m_block->dictionary) {
        const std::string &dictionary = *m_block->dictionary;
        if (inflateSetDictionary(&stream, reinterpret_cast<const Bytef *>(dictionary.data()),
                                 uInt(dictionary.size())) == Z_OK)
            result = inflate(&stream, Z_FINISH);
    }
    const bool whole = result == Z_STREAM_END && stream.total_out == m_size;
    inflateEnd(&stream);
    if (!whole)
        throw std::runtime_error("a kept text cannot be read");
    return out;
}

} // namespace sandbox
