#include "uv_layout.h"

#include "models/md2.h"
#include "platform/ascii.h"
#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/picture.h"
#include "platform/png_writer.h"
#include "platform/staged_file.h"
#include "player_files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <utility>

namespace {

const char* const UvUsage = "usage: velkor-tool uv MODEL -o LAYOUT.png [--skin SKIN | --no-skin]\n";

namespace fs = std::filesystem;

// The largest side of a layout, in pixels.
constexpr int MostSide = 4096;

// A picture of Width x Height pixels, top row first, Channels (3 or 4) bytes each.
struct TLayout {
    int Width = 0, Height = 0, Channels = 4;
    std::vector<std::uint8_t> Pixels;

    void Plot(int x, int y, std::uint32_t rgb) {
        if (x < 0 || y < 0 || x >= Width || y >= Height) return;
        std::uint8_t* p =
            Pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) +
                             static_cast<std::size_t>(x)) *
                                static_cast<std::size_t>(Channels);
        p[0] = static_cast<std::uint8_t>(rgb >> 16);
        p[1] = static_cast<std::uint8_t>(rgb >> 8);
        p[2] = static_cast<std::uint8_t>(rgb);
        if (Channels == 4) p[3] = 255;
    }

    // The pixels from (X0, Y0) to (X1, Y1), both ends included, one a step along the longer
    // axis (Bresenham); those outside the picture are skipped.
    void Line(int x0, int y0, int x1, int y1, std::uint32_t rgb) {
        const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        int error = dx + dy;
        for (;;) {
            Plot(x0, y0, rgb);
            if (x0 == x1 && y0 == y1) return;
            const int twice = 2 * error;
            if (twice >= dy) {
                error += dy;
                x0 += sx;
            }
            if (twice <= dx) {
                error += dx;
                y0 += sy;
            }
        }
    }
};

// A texture coordinate's skin position as one number, to compare and order positions.
using TPosition = std::uint32_t;
TPosition PositionOf(const TSkinCoord& c) {
    return static_cast<TPosition>(static_cast<std::uint16_t>(c.s)) << 16 |
           static_cast<std::uint16_t>(c.t);
}
TSkinCoord CoordOf(TPosition p) {
    return {static_cast<std::int16_t>(p >> 16), static_cast<std::int16_t>(p & 0xFFFF)};
}

// The skin-space edges of Model's triangles, each once: pairs of skin positions, lower first,
// with whether the edge is a seam. Positions, not texture coordinate numbers, are compared: two
// records of the same position are no cut in the skin.
std::map<std::pair<TPosition, TPosition>, bool> Edges(const TMD2Contents& model) {
    // Each mesh edge (vertex pair, lower first) with the positions of its ends in the same
    // order, in every way the triangles map it.
    std::map<std::pair<int, int>, std::vector<std::pair<TPosition, TPosition>>> mapped;
    for (int i = 0; i < model.TriangleCount; ++i) {
        const TModelTriangle& t = model.Triangle(i);
        for (int k = 0; k < 3; ++k) {
            int v0 = t.Vertex[k], v1 = t.Vertex[(k + 1) % 3];
            TPosition p0 = PositionOf(model.StoredTexCoord(t.TexCoord[k]));
            TPosition p1 = PositionOf(model.StoredTexCoord(t.TexCoord[(k + 1) % 3]));
            if (v0 > v1) {
                std::swap(v0, v1);
                std::swap(p0, p1);
            }
            auto& ways = mapped[{v0, v1}];
            if (std::find(ways.begin(), ways.end(), std::pair{p0, p1}) == ways.end())
                ways.emplace_back(p0, p1);
        }
    }
    std::map<std::pair<TPosition, TPosition>, bool> edges;
    for (const auto& [vertices, ways] : mapped)
        for (auto [p0, p1] : ways) {
            if (p0 > p1) std::swap(p0, p1);
            bool& seam = edges[{p0, p1}];
            seam = seam || ways.size() > 1;
        }
    return edges;
}

// The layout of Model over Skin (null: on a transparent background).
TLayout DrawLayout(const TMD2Contents& model, const platform::TBitmap* skin) {
    TLayout layout;
    layout.Width = model.Header.SkinWidth;
    layout.Height = model.Header.SkinHeight;
    layout.Channels = skin ? 3 : 4;
    const auto w = static_cast<std::size_t>(layout.Width),
               h = static_cast<std::size_t>(layout.Height);
    layout.Pixels.assign(w * h * static_cast<std::size_t>(layout.Channels), 0);
    if (skin && skin->Width() > 0 && skin->Height() > 0)
        for (int y = 0; y < layout.Height; ++y) {
            const int sy = static_cast<int>(static_cast<long>(y) * skin->Height() / layout.Height);
            for (int x = 0; x < layout.Width; ++x)
                layout.Plot(
                    x, y,
                    skin->PixelRGB(
                        static_cast<int>(static_cast<long>(x) * skin->Width() / layout.Width), sy));
        }
    // A coordinate on the skin's far edge lies in its last column or row.
    const auto column = [&](int s) { return s == layout.Width ? s - 1 : s; };
    const auto row = [&](int t) { return t == layout.Height ? t - 1 : t; };
    const std::map<std::pair<TPosition, TPosition>, bool> edges = Edges(model);
    for (const bool seams : {false, true})
        for (const auto& [ends, seam] : edges) {
            if (seam != seams) continue;
            const TSkinCoord a = CoordOf(ends.first), b = CoordOf(ends.second);
            layout.Line(column(a.s), row(a.t), column(b.s), row(b.t),
                        seam ? UvSeamColour : UvEdgeColour);
        }
    return layout;
}

int Bad(const std::string& why) {
    platform::PrintMessage("uv: " + why);
    std::cerr << UvUsage;
    return 2;
}

} // namespace

int UvCommand(const std::vector<std::string>& Args) {
    std::string model, out, skin;
    bool noSkin = false;
    for (std::size_t i = 0; i < Args.size(); ++i) {
        const std::string& a = Args[i];
        if (a == "-o" || a == "--skin") {
            if (i + 1 == Args.size()) return Bad(a + " needs a value");
            (a == "-o" ? out : skin) = Args[++i];
        } else if (a == "--no-skin") {
            noSkin = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return Bad("unknown option " + a);
        } else if (!model.empty()) {
            return Bad("uv takes one MODEL");
        } else {
            model = a;
        }
    }
    if (model.empty()) return Bad("no MODEL");
    if (out.empty()) return Bad("no -o LAYOUT.png");
    if (noSkin && !skin.empty()) return Bad("--skin and --no-skin exclude each other");
    if (platform::AsciiLower(fs::path(out).extension().string()) != ".png")
        return Bad("-o " + out + ": not .png");
    const std::string folder = platform::FolderOf(out);
    std::error_code ec;
    if (!folder.empty() && !fs::is_directory(folder, ec))
        return Bad("-o " + out + ": no folder " + folder);

    // Each model file loaded once: the header's skin names choose the skin, then its triangles
    // are drawn.
    std::map<std::string, std::unique_ptr<TModelInstance>> loaded;
    const auto load = [&](const std::string& name) -> const TModelInstance& {
        std::unique_ptr<TModelInstance>& m = loaded[name];
        if (!m) m = std::make_unique<TModelInstance>(nullptr, name);
        return *m;
    };
    const TPlayerFiles files = PlayerFiles(
        model, skin, "none", [&](const std::string& name) { return load(name).SkinNames; });
    const TModelInstance& body = load(files.Body);
    const TMD2Header& header = body.Header;
    if (header.SkinWidth > MostSide || header.SkinHeight > MostSide)
        throw platform::Exception("Unable to draw the layout of " + files.Body + ": its skin of " +
                                  std::to_string(header.SkinWidth) + " x " +
                                  std::to_string(header.SkinHeight) + " is larger than " +
                                  std::to_string(MostSide) + " pixels a side");
    platform::TBitmap picture;
    const bool withSkin = !noSkin && !files.BodySkin.empty();
    if (withSkin) {
        platform::TPictureWarnings warnings;
        platform::LoadPicture(files.BodySkin, picture, &warnings);
        for (const std::string& w : warnings)
            platform::PrintMessage("WARN " + files.BodySkin + ": " + w);
    }
    const TLayout layout = DrawLayout(body, withSkin ? &picture : nullptr);
    const auto stride = static_cast<std::ptrdiff_t>(layout.Width) * layout.Channels;
    platform::SavePNG(out, layout.Width, layout.Height, layout.Pixels.data(), stride,
                      layout.Channels, true, platform::TPngCompression::Fast);
    std::cout << out << "\n";
    return 0;
}
