// Fixtures for the model and player tests: a tiny picture format for skins, small generated
// MD2 models, and a GL test with the two caches alive.
#pragma once

#include "gl/gl_binding.h"
#include "models/md2.h"
#include "models/md2_writer.h"
#include "models/shared_caches.h"
#include "platform/bytes.h"
#include "platform/exceptions.h"
#include "platform/picture.h"
#include "resources/gl_textures.h"
#include "support/test_support.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace model_fixtures {

// ".skn" pictures: width and height as two bytes each (little-endian), then width x height
// pixels of 3 bytes red, green, blue, top row first.
inline void RegisterSkinFormat() {
    platform::TPictureFormat format;
    format.Description = "test skin";
    format.HeadSize = 4;
    format.Check = [](const std::string& name, const std::uint8_t* head, std::size_t n,
                      std::uint64_t size) {
        if (n < 4) throw platform::EInvalidGraphic("short skin " + name);
        const platform::TPictureSize s = {platform::LoadLE16(head), platform::LoadLE16(head + 2)};
        if (size < 4 + std::uint64_t(s.Width) * s.Height * 3)
            throw platform::EInvalidGraphic("short " + name);
        return s;
    };
    format.Decode = [](platform::TPictureFile& file, platform::TPictureSize s,
                       platform::TBitmap& out, platform::TPictureWarnings&) {
        const std::vector<std::uint8_t> data =
            file.Read(4, std::size_t(s.Width) * std::size_t(s.Height) * 3);
        out.SetPixelFormat(platform::TPixelFormat::pf24bit);
        out.SetSize(s.Width, s.Height);
        const std::uint8_t* p = data.data();
        for (int y = 0; y < s.Height; ++y)
            for (int x = 0; x < s.Width; ++x, p += 3) {
                std::uint8_t* q = out.ScanLine(y) + 3 * x;
                q[0] = p[2], q[1] = p[1], q[2] = p[0];
            }
    };
    platform::RegisterFileFormat("skn", std::move(format));
}

// A skin whose pixel (x, y), y from the top, has colour rgb(x, y) (0xRRGGBB).
inline std::vector<std::uint8_t> SkinBytes(int w, int h,
                                           const std::function<std::uint32_t(int, int)>& rgb) {
    std::vector<std::uint8_t> bytes = {std::uint8_t(w), std::uint8_t(w >> 8), std::uint8_t(h),
                                       std::uint8_t(h >> 8)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = rgb(x, y);
            bytes.push_back(std::uint8_t(c >> 16));
            bytes.push_back(std::uint8_t(c >> 8));
            bytes.push_back(std::uint8_t(c));
        }
    return bytes;
}

inline std::vector<std::uint8_t> PlainSkin(std::uint32_t rgb) {
    return SkinBytes(4, 4, [rgb](int, int) { return rgb; });
}

// A model of `frames` frames, one triangle, whose vertex j of frame f decodes to
// (f + 1, j, tag): so the origin (all zero) is no frame, and a blended x tells the frames.
inline TMD2Description CountingModel(int frames, std::uint8_t tag = 0) {
    TMD2Description m;
    m.SkinWidth = 4;
    m.SkinHeight = 4;
    m.TexCoords = {{0, 0}, {4, 0}, {0, 4}};
    m.Triangles = {{{0, 1, 2}, {0, 1, 2}}};
    for (int f = 0; f < frames; ++f) {
        TMD2FrameDescription fr;
        for (std::uint8_t j = 0; j < 3; ++j)
            fr.Vertices.push_back({std::uint8_t(f + 1), j, tag, 0});
        m.Frames.push_back(fr);
    }
    return m;
}

// Packed corner (x, y, z), decoded with scale 1 and translate (0, 0, zTranslate).
struct TCorner {
    std::uint8_t x, y, z;
};

// One triangle: its corners in stored order, and the texture coordinate (skin pixels) of each.
struct TTriangleSpec {
    TCorner c[3];
    TMD2TexCoord tex[3];
};

// A model of `frames` identical frames made of the given triangles.
inline TMD2Description FixedModel(int frames, const std::vector<TTriangleSpec>& tris, int skinW,
                                  int skinH, float zTranslate = 0) {
    TMD2Description m;
    m.SkinWidth = skinW;
    m.SkinHeight = skinH;
    TMD2FrameDescription fr;
    fr.Translate = {0, 0, zTranslate};
    for (const auto& t : tris) {
        TMD2Triangle rec{};
        for (int k = 0; k < 3; ++k) {
            rec.Vertex[k] = std::int16_t(fr.Vertices.size());
            rec.TexCoord[k] = std::int16_t(m.TexCoords.size());
            fr.Vertices.push_back({t.c[k].x, t.c[k].y, t.c[k].z, 0});
            m.TexCoords.push_back(t.tex[k]);
        }
        m.Triangles.push_back(rec);
    }
    for (int f = 0; f < frames; ++f)
        m.Frames.push_back(fr);
    return m;
}

// A current GL context with the texture and model caches alive and the skin format known.
class ModelGLTest : public testing_support::GLTest {
protected:
    explicit ModelGLTest(int w = 64, int h = 64) : GLTest(w, h) {}
    void SetUp() override {
        GLTest::SetUp();
        RegisterSkinFormat();
        Caches = std::make_unique<TSharedCaches>();
    }
    void TearDown() override {
        Caches.reset();
        platform::UnregisterFileFormat("skn");
        GLTest::TearDown();
    }
    std::string WriteModel(const std::string& name, const TMD2Description& m) {
        return Dir.Write(name, WriteMD2(m));
    }
    std::string WriteSkin(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        return Dir.Write(name, bytes);
    }
    std::unique_ptr<TSharedCaches> Caches;
    // Looks down z with x and y in pixels of the context, back faces culled, cleared to black.
    void UsePixelView() {
        glViewport(0, 0, W, H);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, W, 0, H, -300, 300);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_CULL_FACE);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    testing_support::TempDir Dir;
};

} // namespace model_fixtures
