// Fuzzes the glTF import on arbitrary bytes, as import reads a .glb or a .gltf (no folder: an
// external file is refused), then builds each model's MD2. Beyond "no crash, no out-of-bounds
// read, no leak", it holds the importer to its promises: what it returns has a frame's vertices
// for every frame and triangles of those vertices only, and the MD2 it builds is within the
// game's limits or refused. Odd sizes import with --player, to reach its matching of names.
#include "models/gltf_import.h"

#include "platform/exceptions.h"
#include "tests/fuzz/fuzz_require.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TGltfImportOptions options;
    options.Player = size % 2 == 1;
    TImportedGltf asset;
    try {
        asset = ImportGltfBytes("fuzz.glb", data, size, "", options);
    } catch (const platform::Exception&) {
        return 0;
    }
    Require(!asset.Models.empty());
    for (const TSampledModel& m : asset.Models) {
        const std::size_t frames = m.FrameNames.size();
        Require(frames >= 1 && m.Positions.size() == frames * m.Vertices &&
                m.Normals.size() == m.Positions.size() && m.TexCoords.size() == m.Vertices);
        for (std::uint32_t v : m.Triangles)
            Require(v < m.Vertices);
        Require(m.Picture < static_cast<int>(asset.Pictures.size()));
        try {
            const TMD2Description d = BuildMD2("fuzz.glb", m, 64, 64, "skin.pcx");
            Require(d.Frames.size() == frames && d.Frames[0].Vertices.size() <= MD2MostVertices);
        } catch (const platform::Exception&) {
        }
    }
    return 0;
}
