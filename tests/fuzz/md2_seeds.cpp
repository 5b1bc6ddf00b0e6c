// Writes the MD2 fuzzer's seed corpus into the folder named by the first argument: a few small
// valid models (one with padded frames, one with trailing bytes) and near-misses of them.
#include "models/md2_writer.h"

#include <cstdio>
#include <string>

namespace {

// One skin and one texture coordinate per vertex, so a vertex number is also a valid texture
// coordinate number. Values depend on the arguments alone, so each run builds the same models.
TMD2Description Model(int frames, int vertices, int triangles) {
    TMD2Description m;
    m.SkinWidth = 16;
    m.SkinHeight = 8;
    m.Skins = {"skin.pcx"};
    for (int i = 0; i < vertices; ++i)
        m.TexCoords.push_back({static_cast<std::int16_t>(i), static_cast<std::int16_t>(2 * i)});
    // Corners wrap round the vertex count, keeping every index in range: with 5 vertices, triangle
    // 3 gets corners 3, 4 and 0. Fewer than 3 vertices would repeat a corner, and 0 would divide
    // by zero.
    for (int i = 0; i < triangles; ++i) {
        const auto a = static_cast<std::int16_t>(i % vertices);
        const auto b = static_cast<std::int16_t>((i + 1) % vertices);
        const auto c = static_cast<std::int16_t>((i + 2) % vertices);
        m.Triangles.push_back({{a, b, c}, {a, b, c}});
    }
    for (int f = 0; f < frames; ++f) {
        TMD2FrameDescription frame;
        frame.Name = "frame" + std::to_string(f);
        frame.Scale = {0.5f, 1.0f, 2.0f};
        frame.Translate = {-1.0f, 0.0f, static_cast<float>(f)};
        for (int v = 0; v < vertices; ++v)
            frame.Vertices.push_back({static_cast<std::uint8_t>(v * 17),
                                      static_cast<std::uint8_t>(f * 31 + v),
                                      static_cast<std::uint8_t>(255 - v), 0});
        m.Frames.push_back(frame);
    }
    return m;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const auto save = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        SaveFile(dir + "/" + name, bytes);
    };
    save("one_triangle.md2", WriteMD2(Model(1, 3, 1)));
    save("three_frames.md2", WriteMD2(Model(3, 5, 4)));
    TMD2Description padded = Model(2, 4, 2);
    padded.ExtraFrameBytes = 12;
    save("padded_frames.md2", WriteMD2(padded));
    std::vector<std::uint8_t> trailing = WriteMD2(Model(2, 3, 1));
    // The model itself stays whole; the 16 added bytes lie past its end.
    trailing.resize(trailing.size() + 16, 0x5A);
    save("trailing_bytes.md2", trailing);
    std::vector<std::uint8_t> badIndex = WriteMD2(Model(1, 3, 1));
    // Skips the 68-byte header, one 64-byte skin name and three 4-byte texture coordinates to byte
    // 144, the low byte of the first triangle's first index. That index goes from 0 to 3, where
    // only 0 to 2 are valid. Changing the model's skins or vertices moves this offset.
    badIndex[68 + 64 + 3 * 4] = 3; // first vertex index = vertex count
    save("bad_index.md2", badIndex);
    std::vector<std::uint8_t> header = WriteMD2(Model(1, 3, 1));
    // Keeps the header's counts and offsets but drops all the data they describe.
    header.resize(68);
    save("header_only.md2", header);
    return 0;
}
