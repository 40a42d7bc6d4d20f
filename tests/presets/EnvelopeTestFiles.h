/*
 * Builds preset-file byte images for the tests directly, not through the code under test. The
 * constructor zero-fills a 128-byte header plus the payload and then sets the magic "OVN1", header
 * size 128, version 1, payload format 1 at byte 14, payload offset 128, the payload length, and 64
 * at offsets 28 and 32. Each with* method copies the whole object and changes one field or appends
 * bytes, so calls chain and the source object stays a valid reference file. Multi-byte fields are
 * little-endian.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tarn::test
{

// The bytes of a preset file built straight from the documented layout (not by the code under
// test): a valid unsigned header followed by the payload, with setters to break single fields.
class EnvelopeBytes
{
public:
    // Zero-filling leaves every byte not set below at 0, including flags, scheme, key id, the
    // signature area and reserved bytes; a 7-byte payload gives 135 bytes in all.
    explicit EnvelopeBytes (const std::string& payload) : data (128 + payload.size(), 0)
    {
        // Only the four characters are copied, not the literal's terminating NUL.
        const char magic[] = "OVN1";
        std::copy (magic, magic + 4, data.begin());
        setLe16 (4, 128);
        setLe16 (6, 1);
        data[14] = 1;
        setLe32 (20, 128);
        setLe32 (24, static_cast<uint32_t> (payload.size()));
        setLe32 (28, 64);
        setLe32 (32, 64);
        std::copy (payload.begin(), payload.end(), data.begin() + 128);
    }

    // operator[] does no bounds check, so offset must be below bytes().size().
    EnvelopeBytes withByte (std::size_t offset, uint8_t value) const
    {
        auto copy = *this;
        copy.data[offset] = value;
        return copy;
    }

    EnvelopeBytes withLe16 (std::size_t offset, uint16_t value) const
    {
        auto copy = *this;
        copy.setLe16 (offset, value);
        return copy;
    }

    EnvelopeBytes withLe32 (std::size_t offset, uint32_t value) const
    {
        auto copy = *this;
        copy.setLe32 (offset, value);
        return copy;
    }

    // Changes only the declared length at offset 24 and leaves the payload bytes as they are, so
    // the header and the real file size disagree.
    EnvelopeBytes withPayloadLength (uint32_t length) const { return withLe32 (24, length); }

    // The appended bytes are 'z' and extend the file past the declared payload length.
    EnvelopeBytes withAppended (std::size_t count) const
    {
        auto copy = *this;
        copy.data.resize (copy.data.size() + count, uint8_t { 'z' });
        return copy;
    }

    const std::vector<uint8_t>& bytes() const noexcept { return data; }

private:
    // Low byte first: 128 is stored as 0x80, 0x00.
    void setLe16 (std::size_t offset, uint16_t value)
    {
        data[offset] = static_cast<uint8_t> (value);
        data[offset + 1] = static_cast<uint8_t> (value >> 8);
    }

    // Byte i holds bits 8*i to 8*i+7, so 0x01020304 is stored as 04 03 02 01.
    void setLe32 (std::size_t offset, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            data[offset + static_cast<std::size_t> (i)] = static_cast<uint8_t> (value >> (8 * i));
    }

    std::vector<uint8_t> data;
};

} // namespace tarn::test
