// Bytes: little-endian (and big-endian) numbers at a place in memory, a bounded reader over
// bytes owned by someone else, and a writer that appends to bytes of its own. Every loader and
// writer of a file format reads and writes its numbers through these.
//
// The Load and Store functions work at any alignment and check nothing: the caller has made
// sure that the bytes lie inside its buffer (TByteReader makes sure by itself). Any thread; one
// reader or writer is not shared between threads without a lock.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

constexpr std::uint16_t LoadLE16(const std::uint8_t* P) {
    return static_cast<std::uint16_t>(P[0] | P[1] << 8);
}
constexpr std::uint32_t LoadLE32(const std::uint8_t* P) {
    return std::uint32_t{P[0]} | std::uint32_t{P[1]} << 8 | std::uint32_t{P[2]} << 16 |
           std::uint32_t{P[3]} << 24;
}
constexpr std::uint64_t LoadLE64(const std::uint8_t* P) {
    return std::uint64_t{LoadLE32(P)} | std::uint64_t{LoadLE32(P + 4)} << 32;
}
constexpr std::uint32_t LoadBE32(const std::uint8_t* P) {
    return std::uint32_t{P[0]} << 24 | std::uint32_t{P[1]} << 16 | std::uint32_t{P[2]} << 8 |
           std::uint32_t{P[3]};
}
// The two's-complement and IEEE single-precision readings of the same bytes.
constexpr std::int16_t LoadLEInt16(const std::uint8_t* P) {
    return static_cast<std::int16_t>(LoadLE16(P));
}
constexpr std::int32_t LoadLEInt32(const std::uint8_t* P) {
    return static_cast<std::int32_t>(LoadLE32(P));
}
constexpr float LoadLEFloat(const std::uint8_t* P) {
    return std::bit_cast<float>(LoadLE32(P));
}

constexpr void StoreLE16(std::uint8_t* P, std::uint16_t Value) {
    P[0] = static_cast<std::uint8_t>(Value);
    P[1] = static_cast<std::uint8_t>(Value >> 8);
}
constexpr void StoreLE32(std::uint8_t* P, std::uint32_t Value) {
    for (int i = 0; i < 4; ++i)
        P[i] = static_cast<std::uint8_t>(Value >> (8 * i));
}

// A bounded reader over bytes owned by someone else, who keeps them alive while it is used.
class TByteReader {
public:
    TByteReader(const std::uint8_t* data, std::size_t size) : Data(data), Length(size) {}
    std::size_t Size() const { return Length; }
    std::size_t Position() const { return Pos; }
    std::size_t Remaining() const { return Length - Pos; }
    // The next Count bytes, in place; raises platform::Exception("Stream read error") when
    // fewer remain (nothing is consumed then).
    const std::uint8_t* Take(std::size_t count);
    void ReadBuffer(void* destination, std::size_t count);
    // The next four bytes as a little-endian number; raises as Take does.
    std::uint32_t ReadLE32() { return LoadLE32(Take(4)); }

private:
    const std::uint8_t* Data;
    std::size_t Length;
    std::size_t Pos = 0;
};

// A writer that appends to a byte vector of its own.
class TByteWriter {
public:
    void WriteBuffer(const void* source, std::size_t count);
    void WriteZeros(std::size_t count) { Buffer.resize(Buffer.size() + count, 0); }
    void WriteLE16(std::uint16_t value);
    void WriteLE32(std::uint32_t value);
    void WriteLEInt16(std::int16_t value) { WriteLE16(static_cast<std::uint16_t>(value)); }
    void WriteLEInt32(std::int32_t value) { WriteLE32(static_cast<std::uint32_t>(value)); }
    void WriteLEFloat(float value) { WriteLE32(std::bit_cast<std::uint32_t>(value)); }
    const std::vector<std::uint8_t>& Bytes() const { return Buffer; }
    std::size_t Size() const { return Buffer.size(); }

private:
    std::vector<std::uint8_t> Buffer;
};

} // namespace platform
