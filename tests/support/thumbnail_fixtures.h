// Fixtures for the tests of the tool's pictures of models (velkor-tool render, thumbnail and the
// thumbnail services that run it): a model that light shades, and what a picture of the
// demo's scene shows by colour.
#pragma once

#include "models/md2_normals.h"
#include "models/md2_writer.h"
#include "platform/picture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace testing_support {

// An MD2 model of Frames identical frames: a box from -Half to +Half in x and y and from ZLow to
// ZHigh, every face in both windings, all corners on the texel (4, 4) of an 8 x 8 skin, each
// corner with the table normal nearest the diagonal out of the box through it, so that lit from
// its normals every face shades from corner to corner. Skins are the skin names of its header.
inline std::vector<std::uint8_t> ShadedBoxModel(int frames, float half, float zLow, float zHigh,
                                                const std::vector<std::string>& skins = {}) {
    TMD2Description m;
    m.SkinWidth = 8;
    m.SkinHeight = 8;
    m.Skins = skins;
    m.TexCoords = {{4, 4}};
    TMD2FrameDescription frame;
    frame.Scale = {2 * half / 255, 2 * half / 255, (zHigh - zLow) / 255};
    frame.Translate = {-half, -half, zLow};
    for (int i = 0; i < 8; ++i) {
        const auto side = [i](int bit) { return i & bit ? 1.0 : -1.0; };
        frame.Vertices.push_back({static_cast<std::uint8_t>(i & 1 ? 255 : 0),
                                  static_cast<std::uint8_t>(i & 2 ? 255 : 0),
                                  static_cast<std::uint8_t>(i & 4 ? 255 : 0),
                                  NearestMD2Normal(side(1), side(2), side(4))});
    }
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& f : faces)
        for (const auto& t : {std::array{f[0], f[1], f[2]}, std::array{f[0], f[2], f[3]}}) {
            const auto v = [&](int k) { return static_cast<std::int16_t>(t[k]); };
            m.Triangles.push_back({{v(0), v(1), v(2)}, {0, 0, 0}});
            m.Triangles.push_back({{v(2), v(1), v(0)}, {0, 0, 0}});
        }
    for (int i = 0; i < frames; ++i)
        m.Frames.push_back(frame);
    return WriteMD2(m);
}

// The pixels of a picture of the demo's scene (cleared to navy 0x000080, fogged towards it) by
// what shows there: a model in a skin of pure red (0xFF0000), green (0x00FF00) or yellow
// (0xFFFF00) after the fog, or a neutral grey one (red and green equal, blue as much, or above
// them with the fog's navy on a grey); and the grey levels (red) of the grey pixels. A picture on
// a transparent background (velkor-tool render --transparent) reads as unfogged colours on black.
struct TSceneColours {
    long Drawn = 0; // every pixel but the background
    long Red = 0, Green = 0, Yellow = 0, Grey = 0;
    std::vector<int> GreyLevels; // sorted
    // The spread of the grey levels: the 95th percentile less the 5th (0 without grey).
    int GreySpread() const {
        if (GreyLevels.empty()) return 0;
        const std::size_t n = GreyLevels.size();
        return GreyLevels[n * 95 / 100] - GreyLevels[n * 5 / 100];
    }
};

inline TSceneColours SceneColours(const platform::TBitmap& picture) {
    TSceneColours c;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            const std::uint32_t rgb = picture.PixelRGB(x, y);
            if (rgb == 0x000080) continue;
            ++c.Drawn;
            const int r = static_cast<int>(rgb >> 16), g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
            if (r > 100 && g < 40 && b < 80) ++c.Red;
            if (g > 100 && r < 40 && b < 80) ++c.Green;
            if (r > 100 && g > 100 && std::abs(r - g) < 8 && b < 80) ++c.Yellow;
            if (r > 30 && std::abs(r - g) <= 1 && b >= r) {
                ++c.Grey;
                c.GreyLevels.push_back(r);
            }
        }
    std::sort(c.GreyLevels.begin(), c.GreyLevels.end());
    return c;
}

// SceneColours of the picture file Name.
inline TSceneColours SceneColours(const std::string& name) {
    platform::TBitmap picture;
    platform::LoadPicture(name, picture);
    return SceneColours(picture);
}

} // namespace testing_support
