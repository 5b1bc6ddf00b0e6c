// Fuzzes the MD2 checks and decoder on arbitrary bytes. Beyond "no crash, no out-of-bounds
// read", it holds the decoder to its promise: whatever it accepts can be indexed without checks.
#include "models/md2.h"

#include "platform/exceptions.h"
#include "tests/fuzz/fuzz_require.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TMD2Contents c;
    try {
        c = DecodeMD2("fuzz.md2", data, size);
    } catch (const platform::Exception&) {
        return 0;
    }
    Require(c.Frames > 0 && c.Vertices > 0 && c.FileSize == size);
    Require(c.FrameData.size() ==
                static_cast<std::size_t>(c.Frames) * static_cast<std::size_t>(c.Vertices) &&
            c.NormalData.size() == c.FrameData.size());
    Require(c.StoredTexCoords.size() == static_cast<std::size_t>(c.StoredTexCoordCount) &&
            c.Triangles.size() == static_cast<std::size_t>(c.TriangleCount));
    for (const TModelTriangle& t : c.Triangles)
        for (int k = 0; k < 3; ++k)
            Require(t.Vertex[k] < c.Vertices && t.TexCoord[k] < c.StoredTexCoordCount);
    return 0;
}
