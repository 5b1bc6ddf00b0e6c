/*
 * Reads and appends raw bytes: sized reads go through the bounds check in Take, and numbers are
 * laid out in a small local array before WriteBuffer appends them.
 */
#include "platform/bytes.h"

#include "platform/exceptions.h"

#include <cstring>

namespace platform {

const std::uint8_t* TByteReader::Take(std::size_t count) {
    // Compared with what remains, not as Pos + count, which could wrap for a huge count.
    if (count > Remaining()) throw Exception("Stream read error");
    const std::uint8_t* p = Data + Pos;
    Pos += count;
    return p;
}

void TByteReader::ReadBuffer(void* destination, std::size_t count) {
    const std::uint8_t* p = Take(count);
    if (count) std::memcpy(destination, p, count);
}

void TByteWriter::WriteBuffer(const void* source, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(source);
    Buffer.insert(Buffer.end(), p, p + count);
}

void TByteWriter::WriteLE16(std::uint16_t value) {
    std::uint8_t b[2];
    StoreLE16(b, value);
    WriteBuffer(b, 2);
}

void TByteWriter::WriteLE32(std::uint32_t value) {
    std::uint8_t b[4];
    StoreLE32(b, value);
    WriteBuffer(b, 4);
}

} // namespace platform
