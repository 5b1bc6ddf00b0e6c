// Fuzzes the MD2 checks and decoder on arbitrary bytes. Beyond "no crash, no out-of-bounds
// read", it holds the decoder to its promise: whatever it accepts can be read without checks.
#include "models/md2.h"

#include "platform/exceptions.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

std::int16_t I16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
}

void Require(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TMD2Contents c;
    try {
        c = DecodeMD2("fuzz.md2", data, size);
    } catch (const platform::Exception&) {
        return 0;
    }
    Require(c.Frames > 0 && c.Vertices > 0);
    Require(c.FrameData.size() ==
            static_cast<std::size_t>(c.Frames) * static_cast<std::size_t>(c.Vertices));
    Require(c.TexCoordCount >= 0 && c.TriangleCount >= 0);
    Require(std::uint64_t{c.OfsTexCoords} + std::uint64_t{4} * std::uint64_t(c.TexCoordCount) <=
            size);
    Require(std::uint64_t{c.OfsTriangles} + std::uint64_t{12} * std::uint64_t(c.TriangleCount) <=
            size);
    for (std::int32_t i = 0; i < c.TriangleCount; ++i) {
        const std::uint8_t* t = data + c.OfsTriangles + 12 * static_cast<std::size_t>(i);
        for (int k = 0; k < 3; ++k) {
            const int v = I16(t + 2 * k), s = I16(t + 6 + 2 * k);
            Require(v >= 0 && v < c.Vertices && s >= 0 && s < c.TexCoordCount);
        }
    }
    return 0;
}
