#pragma once

// Texts the sandbox keeps deflated: the orders of a day close and the large bodies in its record of
// requests would otherwise hold several times the memory of the terminal that sends them.

#include <cstdint>
#include <memory>
#include <string>

namespace sandbox {

struct PackedBlock;

class PackedText
{
public:
    std::string text() const;
    size_t packedSize() const { return m_packedSize; }

private:
    friend class TextPacker;
    // Shared with the other texts of the block: a copy (the state being saved, the record being read)
    // costs little, and the block goes when its last text does.
    std::shared_ptr<const PackedBlock> m_block;
    uint32_t m_offset = 0;
    uint32_t m_packedSize = 0;
    uint32_t m_size = 0;
};

// Packs texts one after another into large blocks, so that thousands of kept texts neither fragment the
// heap nor carry an allocation each. One thread at a time; the texts it made may be read from any thread.
class TextPacker
{
public:
    PackedText pack(const std::string &text);

private:
    std::shared_ptr<PackedBlock> m_block;
    size_t m_used = 0;
    std::shared_ptr<const std::string> m_dictionary;
};

} // namespace sandbox
