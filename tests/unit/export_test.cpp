// velkor-tool export: what the asset holds, read back from the file (every frame's vertices as
// the MD2 decodes them, the windings, the animations), its options, and the bad command lines
// and players that must write nothing.
#include "models/file_formats.h"
#include "models/gltf_export.h"
#include "models/md2.h"
#include "models/md2_normals.h"
#include "models/player_animations.h"
#include "platform/ascii.h"
#include "platform/bitmap.h"
#include "platform/picture.h"
#include "support/program_under_test.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <fstream>
#include <set>

using namespace testing_support;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A .glb split into its JSON and its binary chunk.
struct TGlb {
    json Doc;
    std::vector<std::uint8_t> Bin;
};

TGlb ReadGlb(const fs::path& file) {
    const std::vector<std::uint8_t> b = ReadFileBytes(file);
    TGlb g;
    std::uint32_t jsonLength = 0, binLength = 0;
    EXPECT_GE(b.size(), 20u);
    if (b.size() < 20) return g;
    EXPECT_EQ(std::memcmp(b.data(), "glTF", 4), 0);
    std::memcpy(&jsonLength, b.data() + 12, 4);
    g.Doc = json::parse(b.begin() + 20, b.begin() + 20 + jsonLength);
    const std::size_t bin = 20 + jsonLength;
    std::memcpy(&binLength, b.data() + bin, 4);
    g.Bin.assign(b.begin() + static_cast<std::ptrdiff_t>(bin + 8),
                 b.begin() + static_cast<std::ptrdiff_t>(bin + 8 + binLength));
    return g;
}

// Accessor A's floats.
std::vector<float> Floats(const TGlb& g, int a) {
    const json& acc = g.Doc["accessors"][static_cast<std::size_t>(a)];
    const json& view = g.Doc["bufferViews"][acc["bufferView"].get<std::size_t>()];
    const int per = acc["type"] == "VEC3" ? 3 : acc["type"] == "VEC2" ? 2 : 1;
    std::vector<float> out(acc["count"].get<std::size_t>() * static_cast<std::size_t>(per));
    std::memcpy(out.data(),
                g.Bin.data() + view.value("byteOffset", std::size_t{0}) +
                    acc.value("byteOffset", std::size_t{0}),
                out.size() * sizeof(float));
    return out;
}

std::vector<std::uint32_t> Indices(const TGlb& g, int a) {
    const json& acc = g.Doc["accessors"][static_cast<std::size_t>(a)];
    const json& view = g.Doc["bufferViews"][acc["bufferView"].get<std::size_t>()];
    const std::uint8_t* p = g.Bin.data() + view.value("byteOffset", std::size_t{0}) +
                            acc.value("byteOffset", std::size_t{0});
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < acc["count"].get<std::size_t>(); ++i) {
        std::uint16_t v = 0;
        std::memcpy(&v, p + 2 * i, 2);
        out.push_back(v);
    }
    return out;
}

TRunResult Export(std::vector<std::string> args) {
    args.insert(args.begin(), "export");
    return RunToEnd(kToolBinary, args);
}

// Every frame of the mesh of node N, as glTF reconstructs it (base + target), equals the
// model's frame (axes changed, times Scale, nothing else); the triangles face the way their
// vertex normals do.
// Returns whether most triangles face their normals (some models in the wild are wound the
// other way round throughout: the demo draws them inside out too).
bool ExpectFramesOf(const TGlb& g, std::size_t n, const TModelInstance& model, float scale,
                    const std::string& what) {
    const json& prim =
        g.Doc["meshes"][g.Doc["nodes"][n]["mesh"].get<std::size_t>()]["primitives"][0];
    const std::vector<float> base = Floats(g, prim["attributes"]["POSITION"]);
    const std::vector<float> normals = Floats(g, prim["attributes"]["NORMAL"]);
    EXPECT_EQ(prim["targets"].size(), static_cast<std::size_t>(model.FrameCount())) << what;
    if (prim["targets"].size() != static_cast<std::size_t>(model.FrameCount())) return false;
    const auto& names =
        g.Doc["meshes"][g.Doc["nodes"][n]["mesh"].get<std::size_t>()]["extras"]["targetNames"];
    double worst = 0;
    for (int f = 0; f < model.FrameCount(); ++f) {
        EXPECT_EQ(names[static_cast<std::size_t>(f)],
                  model.FrameNames[static_cast<std::size_t>(f)]);
        const std::vector<float> d =
            Floats(g, prim["targets"][static_cast<std::size_t>(f)]["POSITION"]);
        EXPECT_EQ(d.size(), model.Corners.size() * 3);
        if (d.size() != model.Corners.size() * 3) return false;
        for (std::size_t c = 0; c < model.Corners.size(); ++c) {
            const TVector3& v = model.Frame(f)[model.Corners[c].Vertex];
            const float want[3] = {v.y * scale, v.z * scale, v.x * scale};
            for (std::size_t k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(double(base[c * 3 + k] + d[c * 3 + k]) - want[k]));
        }
    }
    EXPECT_LT(worst, 1e-5) << what;
    // Counter-clockwise fronts: a triangle's normal by its winding against its corners'.
    const std::vector<std::uint32_t> idx = Indices(g, prim["indices"]);
    int agree = 0, triangles = 0;
    for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
        const float* a = &base[idx[t] * 3];
        const float* b = &base[idx[t + 1] * 3];
        const float* c = &base[idx[t + 2] * 3];
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double cross[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                                 u[0] * w[1] - u[1] * w[0]};
        double dot = 0;
        for (int k = 0; k < 3; ++k)
            for (std::size_t i = t; i < t + 3; ++i)
                dot += cross[k] * normals[idx[i] * 3 + static_cast<std::size_t>(k)];
        if (dot == 0) continue;
        ++triangles;
        agree += dot > 0;
    }
    return agree > triangles * 8 / 10;
}

void WriteFileBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The number of pixels of the PNG Png (written as a file in Dir to be read back) that differ
// from the picture file Want, or -1 when the sizes differ.
int WrongPixels(const std::vector<std::uint8_t>& png, const fs::path& want, const TempDir& dir) {
    RegisterFileFormats(); // PCX
    const fs::path file = dir.Path() / "skin-read-back.png";
    WriteFileBytes(file, png);
    platform::TBitmap got, wanted;
    platform::LoadPicture(file.string(), got);
    platform::LoadPicture(want.string(), wanted);
    if (got.Width() != wanted.Width() || got.Height() != wanted.Height()) return -1;
    int wrong = 0;
    for (int y = 0; y < got.Height(); ++y)
        for (int x = 0; x < got.Width(); ++x)
            wrong += got.PixelRGB(x, y) != wanted.PixelRGB(x, y);
    return wrong;
}

// Every skin as an asset embeds it decodes to the skin's own pixels: each PCX of the players
// (a colour-mapped PNG of its palette) and a 24-bit picture (an RGB one).
TEST(Export, EmbeddedSkinsKeepEveryPixel) {
    VELKOR_REQUIRE_PLAYERS_TO_DRAW(players);
    RegisterFileFormats();
    TempDir dir;
    std::vector<fs::path> skins;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(players.Dir))
        if (platform::AsciiLower(e.path().extension().string()) == ".pcx")
            skins.push_back(e.path());
    ASSERT_FALSE(skins.empty());
    // A 24-bit skin: the first PCX again, as a PNG file.
    platform::TBitmap first;
    platform::LoadPicture(skins[0].string(), first);
    platform::TBitmap rgb(first);
    rgb.SetPixelFormat(platform::TPixelFormat::pf24bit);
    const fs::path asRgb = dir.Path() / "rgb.png";
    WriteFileBytes(asRgb, GltfSkinPNG("rgb", rgb));
    skins.push_back(asRgb);
    for (const fs::path& skin : skins) {
        platform::TBitmap picture;
        platform::LoadPicture(skin.string(), picture);
        EXPECT_EQ(WrongPixels(GltfSkinPNG(skin.string(), picture), skin, dir), 0) << skin;
    }
}

TEST(Export, EveryFrameAndAnimationOfEachPlayerReadsBack) {
    VELKOR_REQUIRE_PLAYERS_TO_DRAW(players);
    TempDir dir;
    std::set<std::string> done;
    std::size_t facing = 0;
    for (const PlayerEntry& p : players) {
        if (!done.insert(p.Folder).second) continue;
        const fs::path folder = players.Dir / p.Folder;
        const std::string out = (dir.Path() / (std::string(p.Folder) + ".glb")).string();
        const TRunResult r = Export({folder.string(), "-o", out});
        ASSERT_EQ(r.Status, 0) << r.Err;
        const TGlb g = ReadGlb(out);
        const TModelInstance body(nullptr, (folder / "tris.md2").string());
        ASSERT_EQ(g.Doc["nodes"].size(), 2u) << p.Folder;
        EXPECT_EQ(platform::AsciiLower(g.Doc["nodes"][0]["name"]), "tris.md2");
        EXPECT_EQ(platform::AsciiLower(g.Doc["nodes"][1]["name"]), "weapon.md2");
        facing += ExpectFramesOf(g, 0, body, DefaultGltfScale, p.Folder);
        const TModelInstance weapon(nullptr, (folder / "weapon.md2").string());
        ExpectFramesOf(g, 1, weapon, DefaultGltfScale, std::string(p.Folder) + " weapon");
        ASSERT_EQ(g.Doc["animations"].size(), std::size_t{AnimHalted}) << p.Folder;
        for (std::size_t a = 0; a < AnimHalted; ++a) {
            const json& anim = g.Doc["animations"][a];
            EXPECT_EQ(anim["name"], Animations[a].Name);
            // Key i shows frame First + i alone, 0.1 s apart; a loop ends on its first frame.
            const json& s = anim["samplers"][0];
            EXPECT_EQ(s["interpolation"], "LINEAR");
            const std::vector<float> times = Floats(g, s["input"]);
            const std::vector<float> weights = Floats(g, s["output"]);
            const int keys = Animations[a].FrameCount() + (Animations[a].Loops() ? 1 : 0);
            ASSERT_EQ(times.size(), static_cast<std::size_t>(keys));
            EXPECT_FLOAT_EQ(times.back(), 0.1f * static_cast<float>(keys - 1));
            for (int k = 0; k < keys; ++k) {
                const int frame = Animations[a].FirstFrame + k % Animations[a].FrameCount();
                EXPECT_EQ(weights[static_cast<std::size_t>(k * body.FrameCount() + frame)], 1.0f);
            }
        }
        // The weapon's skin, inside the file, has weapon.pcx's pixels.
        const json& image = g.Doc["images"][1];
        const json& view = g.Doc["bufferViews"][image["bufferView"].get<std::size_t>()];
        const auto at = g.Bin.begin() + view["byteOffset"].get<std::ptrdiff_t>();
        EXPECT_EQ(WrongPixels({at, at + view["byteLength"].get<std::ptrdiff_t>()},
                              folder / "weapon.pcx", dir),
                  0)
            << p.Folder;
        // The same bytes again.
        const std::string again = (dir.Path() / "again.glb").string();
        ASSERT_EQ(Export({folder.string(), "-o", again}).Status, 0);
        EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(again)) << p.Folder;
    }
    // Counter-clockwise fronts: the bodies face the way their normals do, but for the few
    // wound the other way (one of the eight real players).
    EXPECT_GE(facing * 4, done.size() * 3) << facing << " of " << done.size();
}

// The options and forms, each against what it changes in the file.
TEST(Export, OptionsAndForms) {
    const fs::path samples = SamplePlayersDir();
    if (samples.empty()) GTEST_SKIP() << "build/players is absent: the build writes it";
    TempDir dir;
    // A folder of its own with a second weapon, w_test.md2 (the sample weapon copied).
    const fs::path player = dir.Path() / "ranger";
    fs::copy(samples / "ranger", player);
    fs::copy_file(player / "weapon.md2", player / "w_test.md2");
    const std::string p = player.string();
    const auto glb = [&](const std::string& name) { return (dir.Path() / name).string(); };

    struct TCase {
        std::vector<std::string> Args;
        std::string Out;
        std::vector<std::string> Nodes;
        float Scale = DefaultGltfScale;
        float StandEnd = 4.0f; // the stand animation's last key, in seconds (40 frames, looped)
    };
    const TCase cases[] = {
        {{p, "-o", glb("plain.glb")}, glb("plain.glb"), {"tris.md2", "weapon.md2"}},
        {{p, "-o", glb("none.glb"), "--no-weapon"}, glb("none.glb"), {"tris.md2"}},
        {{p, "-o", glb("w.glb"), "--weapon", "w_test"}, glb("w.glb"), {"tris.md2", "w_test.md2"}},
        {{p, "-o", glb("s.glb"), "--scale", "1", "--frame-time", "180"},
         glb("s.glb"),
         {"tris.md2", "weapon.md2"},
         1.0f,
         7.2f},
        {{p, "-o", glb("skin.glb"), "--skin", "ranger"},
         glb("skin.glb"),
         {"tris.md2", "weapon.md2"}},
    };
    for (const TCase& c : cases) {
        const TRunResult r = Export(c.Args);
        ASSERT_EQ(r.Status, 0) << c.Out << ": " << r.Err;
        EXPECT_EQ(r.Out, c.Out + "\n");
        const TGlb g = ReadGlb(c.Out);
        ASSERT_EQ(g.Doc["nodes"].size(), c.Nodes.size()) << c.Out;
        for (std::size_t n = 0; n < c.Nodes.size(); ++n)
            EXPECT_EQ(g.Doc["nodes"][n]["name"], c.Nodes[n]) << c.Out;
        const TModelInstance body(nullptr, p + "/tris.md2");
        ExpectFramesOf(g, 0, body, c.Scale, c.Out);
        EXPECT_NEAR(Floats(g, g.Doc["animations"][0]["samplers"][0]["input"]).back(), c.StandEnd,
                    1e-5);
        EXPECT_EQ(g.Doc["extensionsUsed"], json::array({"KHR_materials_unlit"}));
    }
    // A model on its own: its node alone, an animation for each run of frames whose names
    // share a prefix (stand01, stand02, ...: "stand"), together every frame once, in order.
    {
        ASSERT_EQ(Export({p + "/w_test.md2", "-o", glb("lone.glb")}).Status, 0);
        const TGlb g = ReadGlb(glb("lone.glb"));
        ASSERT_EQ(g.Doc["nodes"].size(), 1u);
        EXPECT_EQ(g.Doc["nodes"][0]["name"], "w_test.md2");
        const TModelInstance weapon(nullptr, p + "/w_test.md2");
        int frame = 0;
        for (const json& anim : g.Doc["animations"]) {
            const std::string name = anim["name"];
            EXPECT_EQ(weapon.FrameNames[static_cast<std::size_t>(frame)].rfind(name, 0), 0u)
                << name;
            frame += static_cast<int>(Floats(g, anim["samplers"][0]["input"]).size());
        }
        EXPECT_EQ(frame, weapon.FrameCount());
    }

    // The skin is the one asked for: ranger's, not the first one, arctic.
    EXPECT_NE(ReadFileBytes(glb("skin.glb")), ReadFileBytes(glb("plain.glb")));

    // .gltf: the text, its .bin and its PNGs beside it, the same asset as the .glb.
    ASSERT_EQ(Export({p, "-o", glb("t.gltf")}).Status, 0);
    const json text = json::parse(ReadFileBytes(glb("t.gltf")));
    EXPECT_EQ(text["buffers"][0]["uri"], "t.bin");
    EXPECT_EQ(text["images"][0]["uri"], "t.png");
    EXPECT_EQ(text["images"][1]["uri"], "t_weapon.png");
    EXPECT_EQ(fs::file_size(glb("t.bin")), text["buffers"][0]["byteLength"].get<std::size_t>());
    EXPECT_TRUE(fs::exists(glb("t.png")) && fs::exists(glb("t_weapon.png")));
    EXPECT_EQ(text["animations"], ReadGlb(glb("plain.glb")).Doc["animations"]);

    // Into a folder: one NAME.glb a player, a player that fails reported, the rest written.
    const fs::path out = dir.Path() / "out";
    fs::create_directory(out);
    const TRunResult r =
        Export({p, (dir.Path() / "nothere").string(), p + "/arctic", "-o", out.string() + "/"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("FAIL " + (dir.Path() / "nothere").string()), std::string::npos) << r.Err;
    EXPECT_TRUE(fs::exists(out / "ranger.glb"));
    EXPECT_TRUE(fs::exists(out / "ranger-arctic.glb"));
}

// Bad command lines and players: one line naming the argument, status 2 (1 for a player that
// does not load), nothing written.
TEST(Export, BadInputWritesNothing) {
    const fs::path samples = SamplePlayersDir();
    if (samples.empty()) GTEST_SKIP() << "build/players is absent: the build writes it";
    TempDir dir;
    const std::string p = (samples / "ranger").string();
    const std::string d = dir.Path().string();
    struct TCase {
        std::vector<std::string> Args;
        int Status;
        std::string Named; // what the one line names
    };
    const TCase cases[] = {
        {{p, "-o", d + "/out.obj"}, 2, "out.obj"},
        {{p, "-o", d + "/missing/out.glb"}, 2, "missing"},
        {{p, "-o", d + "/missing/"}, 2, "missing"},
        {{p, p, "-o", d + "/one.glb"}, 2, "-o DIR/"},
        {{p, "-o", d + "/o.glb", "--frame-time", "0"}, 2, "--frame-time 0"},
        {{p, "-o", d + "/o.glb", "--scale", "-1"}, 2, "--scale -1"},
        {{p, "-o", d + "/o.glb", "--scale", "1m"}, 2, "--scale 1m"},
        {{p, "-o", d + "/o.glb", "--weapon", "bfg"}, 2, "--weapon bfg"},
        {{p, "-o", d + "/o.glb", "--weapon", "w_bfg", "--no-weapon"}, 2, "--no-weapon"},
        {{p, "-o", d + "/o.glb", "--turntable"}, 2, "--turntable"},
        {{p, "-o"}, 2, "-o"},
        {{d + "/nothere", "-o", d + "/o.glb"}, 1, "nothere"},
        {{p, "-o", d + "/o.glb", "--weapon", "w_none"}, 1, "w_none.md2"},
    };
    for (const TCase& c : cases) {
        const TRunResult r = Export(c.Args);
        EXPECT_EQ(r.Status, c.Status) << c.Named;
        EXPECT_EQ(Lines(r.Err).size(), 1u) << r.Err;
        EXPECT_NE(r.Err.find(c.Named), std::string::npos) << r.Err;
        EXPECT_TRUE(fs::is_empty(dir.Path())) << c.Named;
    }
}

} // namespace
