// `velkor-tool import` on what Blender itself makes: characters built in headless Blender with
// its own Python API and exported with its own glTF exporter (blender_rig.py, which also writes
// Blender's evaluated mesh at every whole frame of every action), imported, read back with the
// MD2 decoder and compared frame by frame with Blender's meshes; the player made that way passes
// the game's rules and plays in the demo. Skips with a message when Blender is not installed or
// the tool has no import command.
//
// What the comparison relies on:
// - axes and scale: Blender's world (x, y, z), z up, is glTF's (x, z, -y); the import places
//   glTF's (gx, gy, gz) at MD2 (gz, gx, gy - 24) x 32 (its default --scale of 1/32);
// - sampling: blender_rig.py keys every action from frame 0 on whole frames at 10 frames a second
//   and the exporter writes one sample a frame, so every frame the import samples at the game's
//   10 frames a second is one of Blender's frames: without --player an animation of F frames'
//   length gives F frames when it is closed (its last pose is its first), F + 1 when open, frame
//   i at Blender's frame i; with --player each fills its range of the game's frames, frame i of
//   the range again at Blender's frame i;
// - the import merges corners where position and texture coordinate agree in every frame and
//   splits seams: so each MD2 vertex is matched to the Blender vertex nearest to it over all its
//   frames, and every Blender vertex must be somebody's match.
#include "models/md2.h"
#include "models/player_animations.h"
#include "platform/picture.h"
#include "resources/pcx.h"
#include "support/program_under_test.h"
#include "support/test_support.h"
#include "support/xvfb_harness.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstring>
#include <iostream>
#include <sstream>
#include <thread>

using namespace testing_support;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const fs::path kRigScript = fs::path(VELKOR_SOURCE_DIR) / "tests" / "clients" / "blender_rig.py";
constexpr float kScale = 32.0f;   // MD2 units per glTF unit, the import's default
constexpr float kSlack = 2e-3f;   // MD2 units, beyond one quantisation step: float rounding
constexpr float kUvSlack = 1e-4f; // beyond one skin pixel

std::string Found(const std::string& program) {
    const TRunResult r = RunToEnd("/bin/sh", {"-c", "command -v " + program});
    return r.Status == 0 ? Lines(r.Out).at(0) : "";
}

// Why the test cannot run here, or "" when Blender and the import command are both there.
std::string MissingClient() {
    if (Found("blender").empty()) return "blender is not installed: the Blender import is not run";
    const TRunResult r = RunToEnd(kToolBinary, {"import"});
    if (r.Err.find("unknown command import") != std::string::npos)
        return "velkor-tool has no import command in this build: the Blender import is not run";
    return "";
}

// Builds the character Kind (see blender_rig.py) as Dir/Kind.glb and reads Blender's evaluated
// meshes of it.
json BuildInBlender(const fs::path& dir, const std::string& kind) {
    const fs::path glb = dir / (kind + ".glb"), meshes = dir / (kind + ".json");
    const TRunResult r = RunToEnd(Found("blender"),
                                  {"-b", "--factory-startup", "--python-exit-code", "1", "--python",
                                   kRigScript.string(), "--", kind, glb.string(), meshes.string()},
                                  {}, std::chrono::seconds(240));
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_NE(r.Out.find("BUILT " + kind + " "), std::string::npos) << r.Out << r.Err;
    if (!fs::exists(meshes)) return json();
    const std::vector<std::uint8_t> text = ReadFileBytes(meshes);
    return json::parse(text.begin(), text.end());
}

// The names of the animations of a .glb, in the file's order.
std::vector<std::string> GlbAnimations(const fs::path& glb) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(glb);
    std::uint32_t length = 0;
    if (bytes.size() < 20) return {};
    std::memcpy(&length, bytes.data() + 12, 4);
    const json doc = json::parse(bytes.begin() + 20, bytes.begin() + 20 + length);
    std::vector<std::string> out;
    for (const json& a : doc["animations"])
        out.push_back(a["name"]);
    return out;
}

// An imported MD2 as decoded, with each frame's scale as stored (one quantisation step per axis).
struct TImported {
    TMD2Contents Model;
    std::vector<std::array<float, 3>> Step;
};

TImported ReadImported(const fs::path& file) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(file);
    TImported out{DecodeMD2(file.string(), bytes.data(), bytes.size()), {}};
    for (int f = 0; f < out.Model.Frames; ++f) {
        std::array<float, 3> step{};
        const std::size_t at =
            static_cast<std::size_t>(out.Model.Header.OfsFrames) +
            static_cast<std::size_t>(f) * static_cast<std::size_t>(out.Model.Header.FrameSize);
        std::memcpy(step.data(), bytes.data() + at, sizeof step);
        out.Step.push_back(step);
    }
    return out;
}

// One MD2 frame as Blender shows it: an animation and one of its whole frames.
struct TMoment {
    std::string Animation;
    int Frame;
};

// Where Blender places vertex V of object Name at moment M, in MD2's axes and units.
TVector3 BlenderVertex(const json& blender, const std::string& name, const TMoment& m,
                       std::size_t v) {
    for (const json& a : blender["animations"])
        if (a["name"] == m.Animation) {
            const json& p = a["samples"][name][static_cast<std::size_t>(m.Frame)][v];
            const float x = p[0], y = p[1], z = p[2];
            return {-y * kScale, x * kScale, z * kScale - 24.0f};
        }
    ADD_FAILURE() << "no animation " << m.Animation << " in Blender's meshes";
    return {};
}

// What differs between the imported model and Blender's object Name at the moments Moments (one
// per MD2 frame); "" when every frame's every vertex lies within one quantisation step of
// Blender's, every Blender vertex has its MD2 vertex, the triangles are Blender's and each
// corner's texture coordinate is within a skin pixel of one of its Blender vertex's.
std::string Compare(const TImported& imported, const json& blender, const std::string& name,
                    const std::vector<TMoment>& moments) {
    const TMD2Contents& m = imported.Model;
    const json& object = blender["objects"][name];
    std::ostringstream why;
    if (static_cast<std::size_t>(m.Frames) != moments.size())
        return std::to_string(m.Frames) + " frames, not " + std::to_string(moments.size());
    if (m.TriangleCount != object["triangles"].get<int>())
        why << m.TriangleCount << " triangles, Blender " << object["triangles"] << "; ";
    const std::size_t count = object["vertices"];
    std::vector<std::vector<TVector3>> want(moments.size());
    for (std::size_t f = 0; f < moments.size(); ++f)
        for (std::size_t v = 0; v < count; ++v)
            want[f].push_back(BlenderVertex(blender, name, moments[f], v));
    // Distance in quantisation steps (plus slack) of MD2 vertex i from Blender vertex b: the
    // worst over frames and axes.
    const auto steps = [&](int i, std::size_t b, std::size_t& worstFrame) {
        float worst = 0;
        for (std::size_t f = 0; f < moments.size(); ++f) {
            const TVector3& got = m.Frame(static_cast<int>(f))[i];
            const TVector3& w = want[f][b];
            const std::array<float, 3> d = {std::fabs(got.x - w.x), std::fabs(got.y - w.y),
                                            std::fabs(got.z - w.z)};
            for (int a = 0; a < 3; ++a) {
                const float s = d[static_cast<std::size_t>(a)] /
                                (imported.Step[f][static_cast<std::size_t>(a)] + kSlack);
                if (s > worst) {
                    worst = s;
                    worstFrame = f;
                }
            }
        }
        return worst;
    };
    std::vector<std::size_t> match(static_cast<std::size_t>(m.Vertices));
    std::vector<bool> matched(count, false);
    int bad = 0;
    for (int i = 0; i < m.Vertices; ++i) {
        float best = INFINITY;
        std::size_t bestFrame = 0;
        for (std::size_t b = 0; b < count; ++b) {
            std::size_t frame = 0;
            const float s = steps(i, b, frame);
            if (s < best) {
                best = s;
                bestFrame = frame;
                match[static_cast<std::size_t>(i)] = b;
            }
        }
        matched[match[static_cast<std::size_t>(i)]] = true;
        if (best > 1.0f && bad++ < 3) {
            const TVector3& got = m.Frame(static_cast<int>(bestFrame))[i];
            const TVector3& w = want[bestFrame][match[static_cast<std::size_t>(i)]];
            why << "vertex " << i << " in frame " << bestFrame << " (" << m.FrameNames[bestFrame]
                << ") at (" << got.x << ", " << got.y << ", " << got.z
                << "), Blender's nearest at (" << w.x << ", " << w.y << ", " << w.z << "): " << best
                << " steps; ";
        }
    }
    if (bad) why << bad << " vertices more than a step away; ";
    const long unmatched = std::count(matched.begin(), matched.end(), false);
    if (unmatched) why << unmatched << " of Blender's vertices have no MD2 vertex; ";
    int badCorners = 0;
    for (int t = 0; t < m.TriangleCount && !bad; ++t)
        for (int c = 0; c < 3; ++c) {
            const TModelTriangle& tri = m.Triangle(t);
            const TSkinCoord& st = m.StoredTexCoord(tri.TexCoord[c]);
            const float u = st.s * m.InvSkinWidth, v = st.t * m.InvSkinHeight;
            bool near = false;
            for (const json& uv : object["uvs"][match[tri.Vertex[c]]])
                near = near || (std::fabs(u - uv[0].get<float>()) <= m.InvSkinWidth + kUvSlack &&
                                std::fabs(v - uv[1].get<float>()) <= m.InvSkinHeight + kUvSlack);
            if (!near && badCorners++ < 3)
                why << "triangle " << t << " corner " << c << " at (" << u << ", " << v
                    << "), Blender's " << object["uvs"][match[tri.Vertex[c]]] << "; ";
        }
    if (badCorners) why << badCorners << " corners off their texture coordinates";
    return why.str();
}

// What differs between the skin the import wrote (Skin, a PCX) and the texture Blender was given
// (Texture, a PNG): "" when, over an 8 x 8 grid of cells of each (the checkers of
// blender_rig.py's textures), every cell's mean colour is within 24 of the texture's in each
// channel, the palette's steps and the dithering averaged out. A skin of another size is
// compared cell for cell all the same.
std::string CompareSkin(const fs::path& skin, const fs::path& texture) {
    platform::TBitmap got, want;
    RegisterPCX();
    try {
        platform::LoadPicture(skin.string(), got);
    } catch (...) {
        UnregisterPCX();
        throw;
    }
    UnregisterPCX();
    platform::LoadPicture(texture.string(), want);
    const auto mean = [](const platform::TBitmap& b, int cx, int cy) {
        std::array<double, 3> sum{};
        const int x0 = cx * b.Width() / 8, x1 = (cx + 1) * b.Width() / 8;
        const int y0 = cy * b.Height() / 8, y1 = (cy + 1) * b.Height() / 8;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint32_t c = b.PixelRGB(x, y);
                sum[0] += (c >> 16) & 0xFF;
                sum[1] += (c >> 8) & 0xFF;
                sum[2] += c & 0xFF;
            }
        const double n = std::max(1, (x1 - x0) * (y1 - y0));
        return std::array<double, 3>{sum[0] / n, sum[1] / n, sum[2] / n};
    };
    std::ostringstream why;
    for (int cy = 0; cy < 8; ++cy)
        for (int cx = 0; cx < 8; ++cx) {
            const std::array<double, 3> g = mean(got, cx, cy), w = mean(want, cx, cy);
            for (int c = 0; c < 3; ++c)
                if (std::fabs(g[static_cast<std::size_t>(c)] - w[static_cast<std::size_t>(c)]) >
                    24) {
                    why << "cell (" << cx << ", " << cy << ") of " << skin.filename() << " is ("
                        << g[0] << ", " << g[1] << ", " << g[2] << "), the texture's (" << w[0]
                        << ", " << w[1] << ", " << w[2] << ")";
                    return why.str();
                }
        }
    return "";
}

// The frames an import without --player gives: the animations in the file's order, each of F
// frames' length as F frames when closed, F + 1 when open.
void FramesInFileOrder(const json& blender, const std::vector<std::string>& order,
                       std::vector<TMoment>& moments, std::vector<std::string>& names) {
    for (const std::string& a : order)
        for (const json& anim : blender["animations"])
            if (anim["name"] == a) {
                const int n = anim["frames"].get<int>() + (anim["closed"].get<bool>() ? 0 : 1);
                for (int i = 0; i < n; ++i) {
                    moments.push_back({a, i});
                    char digits[8];
                    std::snprintf(digits, sizeof digits, n > 99 ? "%03d" : "%02d", i + 1);
                    names.push_back(a + digits);
                }
            }
}

TRunResult Import(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"import"};
    all.insert(all.end(), args.begin(), args.end());
    return RunToEnd(kToolBinary, all, {}, std::chrono::seconds(120));
}

TEST(BlenderImport, RiggedAndShapeKeyCharactersMatchBlendersMeshes) {
    const std::string missing = MissingClient();
    if (!missing.empty()) GTEST_SKIP() << missing;
    TempDir dir;
    struct Case {
        const char* kind;   // blender_rig.py's
        const char* object; // the body's mesh object in Blender
    };
    const Case cases[] = {{"rigged", "body"}, {"shapekeys", "blob"}};
    json rigged;
    std::vector<TMoment> riggedMoments;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const json blender = BuildInBlender(dir.Path(), c.kind);
        ASSERT_FALSE(blender.is_null());
        const fs::path glb = dir.Path() / (std::string(c.kind) + ".glb");
        const fs::path out = dir.Path() / (std::string(c.kind) + "-md2");
        const TRunResult r = Import({glb.string(), "-o", out.string()});
        ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
        std::vector<TMoment> moments;
        std::vector<std::string> names;
        FramesInFileOrder(blender, GlbAnimations(glb), moments, names);
        ASSERT_EQ(GlbAnimations(glb).size(), blender["animations"].size());
        const TImported imported = ReadImported(out / "tris.md2");
        EXPECT_EQ(imported.Model.FrameNames, names);
        const std::string why = Compare(imported, blender, c.object, moments);
        EXPECT_EQ(why, "") << "the import of " << glb << " is not what Blender shows";
        EXPECT_EQ(CompareSkin(out / "skin.pcx", dir.Path() / (std::string(c.kind) + ".png")), "");
        if (std::string(c.kind) == "rigged") {
            rigged = blender;
            riggedMoments = moments;
        }
    }
    // The deliberate fault: the same character with every vertex wholly on the root bone, as an
    // import that ignored the joint weights would show it, is not what Blender shows of the
    // weighted one.
    ASSERT_FALSE(rigged.is_null());
    BuildInBlender(dir.Path(), "unweighted");
    const fs::path out = dir.Path() / "unweighted-md2";
    const TRunResult r = Import({(dir.Path() / "unweighted.glb").string(), "-o", out.string()});
    ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_NE(Compare(ReadImported(out / "tris.md2"), rigged, "body", riggedMoments), "")
        << "the weights-ignored character passes for the weighted one";
}

// The player's frames: every animation's range of the game's frames, frame i of the range at
// Blender's frame i of its action; the weapon has the first Count of them.
std::vector<TMoment> PlayerMoments(int count) {
    std::vector<TMoment> out;
    for (int a = 0; a < AnimHalted; ++a)
        for (int i = 0; i < Animations[a].FrameCount(); ++i)
            if (static_cast<int>(out.size()) < count) out.push_back({Animations[a].Name, i});
    return out;
}

class BlenderPlayer : public TShotsTest {};

TEST_F(BlenderPlayer, ImportedWithPlayerPassesTheGamesRulesAndPlaysInTheDemo) {
    const std::string missing = MissingClient();
    if (!missing.empty()) GTEST_SKIP() << missing;
    TScratchProgram copy("[Options]\nPath=players/\n[Velkor]\n");
    const fs::path folder = copy.Dir.Path() / "players" / "blender";
    fs::create_directories(folder.parent_path());
    const json blender = BuildInBlender(copy.Dir.Path(), "player");
    ASSERT_FALSE(blender.is_null());
    const TRunResult r =
        Import({"--player", (copy.Dir.Path() / "player.glb").string(), "-o", folder.string()});
    ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_EQ(r.Err, "") << "warnings importing a whole player";

    // Every frame of the body and the weapon where Blender has it.
    const TImported body = ReadImported(folder / "tris.md2");
    const TImported weapon = ReadImported(folder / "weapon.md2");
    ASSERT_EQ(body.Model.Frames, 198);
    EXPECT_EQ(body.Model.FrameNames[0], "stand01");
    EXPECT_EQ(body.Model.FrameNames[45], "run06");
    EXPECT_EQ(body.Model.FrameNames[197], "death308");
    EXPECT_EQ(Compare(body, blender, "body", PlayerMoments(198)), "");
    EXPECT_EQ(Compare(weapon, blender, "weapon", PlayerMoments(weapon.Model.Frames)), "");

    EXPECT_EQ(CompareSkin(folder / "skin.pcx", copy.Dir.Path() / "player.png"), "");
    EXPECT_EQ(CompareSkin(folder / "weapon.pcx", copy.Dir.Path() / "player_weapon.png"), "");

    // The game's rules: not a warning.
    const TRunResult check = RunToEnd(kToolBinary, {"check", "--q2", folder.string()});
    EXPECT_EQ(check.Status, 0) << check.Out << check.Err;
    EXPECT_EQ(check.Err, "") << check.Out;

    // In the demo, alone in the ring: its skin is the one body skin beside its icon.
    std::string skin;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string n = e.path().filename().string();
        if (e.path().extension() == ".pcx" && n != "weapon.pcx" &&
            n.find("_i.pcx") == std::string::npos)
            skin = e.path().stem().string();
    }
    ASSERT_FALSE(skin.empty()) << "no body skin in " << folder;
    VELKOR_REQUIRE_X_TOOLS();
    copy.Dir.Write("velkor.ini", "[Options]\nPath=players/\n[Velkor]\nb=blender/" + skin + "\n");
    TXvfb x;
    TChildProcess program = x.Start(copy.Binary.string(), {}, VelkorOptions(copy.Dir.Path()));
    const auto window = x.FindWindow("^Velkor$", std::chrono::seconds(10));
    ASSERT_TRUE(window.has_value()) << "no window; stderr: " << program.Stderr();
    x.Focus(*window);
    WaitForPlayers(x);
    ASSERT_TRUE(program.Running()) << "stderr: " << program.Stderr();
    constexpr TRect kBelowStatus{0, 34, 640, 480 - 34};
    const auto shot = [&](const std::string& name) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return Shot(x, name);
    };
    // Paused (F6), then F4 through its twenty animations and on to the first again: each shows
    // another pose, and the twenty-first press the first press's picture (each press shows the
    // first frame of its animation; the pause may have caught stand on a later one).
    x.Key({"F6"});
    const TImage paused = shot("paused");
    constexpr TRect kMiddle{160, 120, 320, 300}; // where the ring's one player stands
    EXPECT_GT(kMiddle.W * kMiddle.H - CountPixelsNear(paused, kMiddle, {0, 0, 128}, 2), 2000)
        << "the ring does not show the player";
    EXPECT_EQ(CountDifferentPixels(paused, shot("paused-again"), kBelowStatus), 0)
        << "the scene does not stand still";
    std::vector<TImage> pressed = {paused};
    for (int a = 1; a <= AnimHalted + 1; ++a) {
        SCOPED_TRACE(a);
        x.Key({"F4"});
        pressed.push_back(shot("F4-" + std::to_string(a)));
        EXPECT_GT(CountDifferentPixels(pressed[pressed.size() - 2], pressed.back(), kBelowStatus),
                  100)
            << Animations[static_cast<std::size_t>(a % AnimHalted)].Name
            << " looks like the animation before it";
    }
    EXPECT_EQ(CountDifferentPixels(pressed[1], pressed.back(), kBelowStatus), 0)
        << "twenty presses of F4 do not come back to the same animation";
    x.Key({"Escape"});
    ASSERT_TRUE(program.Wait(kEndAfterEscape)) << "still running after Escape";
    EXPECT_EQ(program.ExitCode(), 0);
    EXPECT_EQ(program.Stderr(), "");
}

} // namespace
