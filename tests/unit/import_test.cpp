// velkor-tool import: a small skinned, morphed, animated asset sampled into frames as the
// header promises (.gltf, .glb and an external .bin alike); every player exported and imported
// back; the bad files refused with one message and nothing written; no file replaced without
// --force.
#include "models/file_formats.h"
#include "models/md2.h"
#include "models/player_animations.h"
#include "platform/bitmap.h"
#include "platform/files.h"
#include "platform/picture.h"
#include "support/gltf_fixtures.h"
#include "support/program_under_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <set>

using namespace testing_support;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Runs the real tool as a process of its own, so the tests see what a user would: the exit status,
// the standard output and the error text. The arguments are taken by value because the command's
// name is put in front of them.
TRunResult Import(std::vector<std::string> args) {
    args.insert(args.begin(), "import");
    return RunToEnd(kToolBinary, args);
}

void Write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

void Write(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The MD2 position of glTF point G (the exporter's axes, 1/32 m a unit).
TVector3 FromGltf(float gx, float gy, float gz) {
    // The axes turn round, glTF's z, x, y becoming x, y, z, and the height drops by 24 units. For
    // example (0.5, 0, 0) gives (0, 16, -24), and (0.75, 0.75, 0) gives (0, 24, 0).
    return {gz * 32, gx * 32, gy * 32 - 24};
}

// Frame F of Model has a vertex within one quantisation step of P.
void ExpectVertexNear(const TModelInstance& model, int f, TVector3 p, const std::string& what) {
    // A vertex's distance is its largest difference on one axis, and the nearest vertex decides,
    // so the check does not depend on the order in which the import stores vertices.
    const TVector3* v = model.Frame(f);
    float best = std::numeric_limits<float>::max();
    for (int i = 0; i < model.VertexCount(); ++i)
        best = std::min(best, std::max({std::abs(v[i].x - p.x), std::abs(v[i].y - p.y),
                                        std::abs(v[i].z - p.z)}));
    // MD2 keeps a coordinate as one byte scaled to the frame's extent. 32/255 is that step for an
    // extent of 32 units, which is 1 m in FromGltf; the small extra allows for float rounding.
    EXPECT_LE(best, 32.0f / 255.0f + 1e-4f) << what << " frame " << f;
}

TEST(Import, SmallAssetSkinnedMorphedAndAnimated) {
    TempDir dir;
    const std::vector<std::uint8_t> buffer = SmallGltfBuffer();
    const json doc = SmallGltf(buffer);
    Write(dir.Path() / "small.gltf", doc.dump());
    Write(dir.Path() / "small.glb", Glb(doc, buffer));
    json external = doc;
    // A buffer's uri is percent-encoded, so the import has to decode it to find the file named
    // "small data.bin" below.
    external["buffers"][0]["uri"] = "small%20data.bin";
    fs::create_directory(dir.Path() / "ext");
    Write(dir.Path() / "ext" / "small.gltf", external.dump());
    Write(dir.Path() / "ext" / "small data.bin", buffer);

    const std::string out = (dir.Path() / "out").string();
    const TRunResult r = Import({(dir.Path() / "small.gltf").string(), "-o", out + "/"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    for (const char* leaf : {"tris.md2", "skin.pcx", "skin_i.pcx"})
        EXPECT_NE(r.Out.find(out + "/" + leaf), std::string::npos) << r.Out;
    const TModelInstance model(nullptr, out + "/tris.md2");
    // Both animations last 1 s and end elsewhere than they start: 11 frames each, 0.1 s apart.
    ASSERT_EQ(model.FrameCount(), 22);
    // Frames 0 to 10 are the wave and 11 to 21 the growth. Names count from 01, so index 10 is
    // wave11 and index 11 starts again at grow01.
    EXPECT_EQ(model.FrameNames[0], "wave01");
    EXPECT_EQ(model.FrameNames[10], "wave11");
    EXPECT_EQ(model.FrameNames[11], "grow01");
    EXPECT_EQ(model.VertexCount(), 3);
    EXPECT_EQ(model.Header.SkinWidth, 2);
    ASSERT_EQ(model.SkinNames.size(), 1u);
    // The path stored in the model takes its folder from the last part of the output path, here
    // "out", although no folder called players exists in this test.
    EXPECT_EQ(model.SkinNames[0], "players/out/skin.pcx");
    // The rest pose, the tip joint turned a quarter round z (vertex 1 half on each joint,
    // vertex 2 wholly on the tip), halfway, and the morph target at full weight.
    ExpectVertexNear(model, 0, FromGltf(0.5f, 0, 0), "rest");
    ExpectVertexNear(model, 10, FromGltf(0.75f, 0.75f, 0), "wave's end, two joints");
    ExpectVertexNear(model, 10, FromGltf(0, 1, 0.25f), "wave's end, one joint");
    const float c = std::cos(0.25f * 3.14159265f), s = std::sin(0.25f * 3.14159265f);
    // Frame 5 is at 0.5 s, where the tip has turned 45 degrees about (0, 1, 0). That takes vertex
    // 1 from (0.5, 0) to (0.5c + s, 0.5s + 1 - c), and its two equal weights average this with its
    // rest position, giving about (0.78, 0.32).
    ExpectVertexNear(model, 5, FromGltf(0.5f * (0.5f + 0.5f * c + s), 0.5f * (0.5f * s + 1 - c), 0),
                     "wave slerped halfway");
    // Growth starts at frame 11, so its end at 1 s is frame 21 and its middle frame 16.
    ExpectVertexNear(model, 21, FromGltf(0, 0, 0.25f), "grow's end");
    ExpectVertexNear(model, 16, FromGltf(0.5f, 0, 0.125f), "grow halfway");

    // The .glb and the external buffer give the same model; --fps 20, twice the frames.
    for (const fs::path& in : {dir.Path() / "small.glb", dir.Path() / "ext" / "small.gltf"}) {
        // The folder's last part must again be "out": its name goes into the skin path inside
        // tris.md2, and the files are compared byte for byte below. The folder above it differs by
        // input so that the two runs do not share one.
        const std::string again =
            (dir.Path() / ("from_" + in.filename().string()) / "out").string();
        fs::create_directories(again);
        const TRunResult a = Import({in.string(), "-o", again, "--force"});
        ASSERT_EQ(a.Status, 0) << a.Err;
        EXPECT_EQ(ReadFileBytes(again + "/tris.md2"), ReadFileBytes(out + "/tris.md2")) << in;
    }
    const TRunResult fast = Import(
        {(dir.Path() / "small.glb").string(), "-o", (dir.Path() / "fast").string(), "--fps", "20"});
    ASSERT_EQ(fast.Status, 0) << fast.Err;
    // At 20 frames a second each 1 s animation has 21 frames, both ends included, so two of them
    // make 42.
    EXPECT_EQ(TModelInstance(nullptr, (dir.Path() / "fast/tris.md2").string()).FrameCount(), 42);
}

// Nodes named weapon and w_NAME (any case, a ".md2" ending left out) make models of their own,
// with skins of their own, posed by the skin they share; a strip of three corners is the same
// triangle.
TEST(Import, WeaponsAndStrips) {
    TempDir dir;
    json doc = SmallGltf();
    doc["nodes"].push_back({{"name", "Weapon.md2"}, {"mesh", 0}, {"skin", 0}});
    doc["nodes"].push_back({{"name", "w_Blaster"}, {"mesh", 0}, {"skin", 0}});
    // The two new nodes are 3 and 4, after the asset's own 0 to 2. Node 2 is left out of the
    // scene's roots because it is a child of node 1.
    doc["scenes"][0]["nodes"] = {0, 1, 3, 4};
    doc["meshes"][0]["primitives"][0]["mode"] = 5;
    Write(dir.Path() / "armed.gltf", doc.dump());
    const std::string out = (dir.Path() / "armed").string();
    const TRunResult r = Import({(dir.Path() / "armed.gltf").string(), "-o", out});
    ASSERT_EQ(r.Status, 0) << r.Err;
    // The whole output is compared, so this pins the order as well as the names: the body's model
    // and skin, each weapon's model and skin, then the icon. Names come out in lower case.
    EXPECT_EQ(r.Out, out + "/tris.md2\n" + out + "/skin.pcx\n" + out + "/weapon.md2\n" + out +
                         "/weapon.pcx\n" + out + "/w_blaster.md2\n" + out + "/w_blaster.pcx\n" +
                         out + "/skin_i.pcx\n");
    // The same asset with its triangle as a plain list and no weapons, imported as the reference
    // for all three models.
    Write(dir.Path() / "plain.gltf", SmallGltf().dump());
    const std::string plain = (dir.Path() / "plain").string();
    ASSERT_EQ(Import({(dir.Path() / "plain.gltf").string(), "-o", plain}).Status, 0);
    for (const char* model : {"tris.md2", "weapon.md2", "w_blaster.md2"}) {
        const TModelInstance a(nullptr, out + "/" + model), b(nullptr, plain + "/tris.md2");
        ASSERT_EQ(a.FrameCount(), b.FrameCount()) << model;
        EXPECT_EQ(a.FrameData.size(), b.FrameData.size()) << model;
        // The wave's frames (the skin is shared; grow's weights are node 0's alone).
        for (std::size_t i = 0; i < 11 * 3 && i < a.FrameData.size(); ++i)
            EXPECT_TRUE(a.FrameData[i].x == b.FrameData[i].x &&
                        a.FrameData[i].z == b.FrameData[i].z)
                << model;
        ASSERT_EQ(a.TriangleCount, 1);
        EXPECT_EQ(a.Triangle(0).Vertex[0], b.Triangle(0).Vertex[0]);
        EXPECT_EQ(a.Triangle(0).Vertex[2], b.Triangle(0).Vertex[2]);
    }
}

// The wave's rotation under the other samplers, and on the mesh's own node: STEP holds the
// first key until the last; CUBICSPLINE with zero tangents eases (Hermite's h01 of the time, the
// quaternion then normalised); the node's rotation turns the whole mesh.
TEST(Import, StepCubicSplineAndNodeRotation) {
    TempDir dir;
    std::vector<std::uint8_t> buffer = SmallGltfBuffer();
    // CUBICSPLINE output: in-tangent, value, out-tangent a key, the tangents zero.
    const std::size_t cubic = buffer.size();
    // Two keys of three quaternions each, at 16 bytes a quaternion, make 96 bytes. The zero fill
    // supplies the tangents, so only the two values are copied in: element 1 at byte 16 and
    // element 4 at byte 64.
    buffer.resize(cubic + 6 * 16, 0);
    std::memcpy(buffer.data() + cubic + 16, buffer.data() + SmallGltfAt::Rotations, 16);
    std::memcpy(buffer.data() + cubic + 64, buffer.data() + SmallGltfAt::Rotations + 16, 16);
    // Made from the buffer after it has grown, so that the accessor added for the cubic spline
    // finds its data there.
    const json base = SmallGltf(buffer);
    // Imports one variant under its own name and returns the loaded model. The status is checked
    // with EXPECT because ASSERT returns without a value, which a function that returns a model
    // cannot do.
    const auto run = [&](const std::string& name, json doc) {
        doc["animations"].erase(1); // wave alone
        Write(dir.Path() / (name + ".gltf"), doc.dump());
        const std::string out = (dir.Path() / name).string();
        const TRunResult r = Import({(dir.Path() / (name + ".gltf")).string(), "-o", out});
        EXPECT_EQ(r.Status, 0) << r.Err;
        return TModelInstance(nullptr, out + "/tris.md2");
    };
    json step = base;
    step["animations"][0]["samplers"][0]["interpolation"] = "STEP";
    const TModelInstance stepped = run("step", step);
    ASSERT_EQ(stepped.FrameCount(), 11);
    // At ten frames a second frame 9 is 0.9 s, still before the second key, so vertex 1 has to be
    // at its rest position; frame 10 falls on the key itself.
    ExpectVertexNear(stepped, 9, FromGltf(0.5f, 0, 0), "step before the last key");
    ExpectVertexNear(stepped, 10, FromGltf(0.75f, 0.75f, 0), "step at the last key");

    json spline = base;
    spline["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", cubic}, {"byteLength", 96}});
    // View 10 is the one just added, and this accessor becomes number 10 in turn, which the
    // sampler's output names below. Type 5126 is float, and the count is 6 because a cubic key
    // holds three elements.
    spline["accessors"].push_back(
        {{"bufferView", 10}, {"componentType", 5126}, {"count", 6}, {"type", "VEC4"}});
    spline["animations"][0]["samplers"][0] = {
        {"input", 6}, {"output", 10}, {"interpolation", "CUBICSPLINE"}};
    const TModelInstance eased = run("cubic", spline);
    ASSERT_EQ(eased.FrameCount(), 11);
    // Frame 2 is at 0.2 s, so h = -0.016 + 0.12 = 0.104, where a linear blend would give 0.2.
    const float u = 0.2f, h = -2 * u * u * u + 3 * u * u; // the weight of the second key
    // The blend of no turn, (z 0, w 1), and a quarter turn, (z 0.7071, w 0.7071): here about z
    // 0.0735 and w 0.9695. The angle comes from their ratio, about 0.15 radians, so the quaternion
    // needs no normalising first.
    const float qz = h * 0.7071068f, qw = (1 - h) + h * 0.7071068f;
    const float angle = 2 * std::atan2(qz, qw);
    // Vertex 1, half on the root and half on the tip turned by Angle about (0, 1, 0).
    const float tx = 0.5f * std::cos(angle) + std::sin(angle),
                ty = 0.5f * std::sin(angle) - std::cos(angle) + 1;
    ExpectVertexNear(eased, 2, FromGltf(0.5f * (0.5f + tx), 0.5f * ty, 0), "cubic spline at 0.2 s");
    ExpectVertexNear(eased, 10, FromGltf(0.75f, 0.75f, 0), "cubic spline's end");

    json rigid = base;
    // Without its skin the mesh follows its own node, and the wave is then aimed at that node
    // instead of the joint. A quarter turn about the origin takes (0.5, 0, 0) to (0, 0.5, 0) and
    // (0, 1, 0.25) to (-1, 0, 0.25).
    rigid["nodes"][0].erase("skin");
    rigid["animations"][0]["channels"][0]["target"]["node"] = 0;
    const TModelInstance turned = run("rigid", rigid);
    ExpectVertexNear(turned, 10, FromGltf(0, 0.5f, 0), "the mesh node turned");
    ExpectVertexNear(turned, 10, FromGltf(-1, 0, 0.25f), "the mesh node turned");
}

// Nothing is replaced without --force, and the refusal comes before anything is written.
TEST(Import, ExistingFilesNeedForce) {
    TempDir dir;
    Write(dir.Path() / "small.gltf", SmallGltf().dump());
    const fs::path out = dir.Path() / "out";
    fs::create_directory(out);
    // The icon is the last file the import lists, so a check made just before each file was
    // written would already have left tris.md2 behind. The refusal must look at all the outputs
    // first.
    Write(out / "skin_i.pcx", std::string("mine"));
    const TRunResult r = Import({(dir.Path() / "small.gltf").string(), "-o", out.string()});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("skin_i.pcx: file exists (use --force)"), std::string::npos) << r.Err;
    EXPECT_FALSE(fs::exists(out / "tris.md2"));
    EXPECT_EQ(ReadFileBytes(out / "skin_i.pcx").size(), 4u);
    const TRunResult f =
        Import({(dir.Path() / "small.gltf").string(), "-o", out.string(), "--force"});
    EXPECT_EQ(f.Status, 0) << f.Err;
    // A PCX header alone is 128 bytes, so more than that means a picture has replaced the four
    // bytes of text.
    EXPECT_GT(ReadFileBytes(out / "skin_i.pcx").size(), 128u);
}

// Each bad file: status 1, one line naming the file and what is wrong, nothing written.
TEST(Import, BadFilesAreRefusedWithOneMessage) {
    TempDir dir;
    const std::vector<std::uint8_t> good = SmallGltfBuffer();
    // Gives a copy of the sound buffer with the four bytes at the given offset replaced by a
    // float, so that one case's damage never reaches another's.
    const auto withFloat = [&](std::size_t at, float v) {
        std::vector<std::uint8_t> b = good;
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    // One way of being bad. The asset is built round Buffer and then passed through Change, so a
    // case can damage the data, the JSON or both. Message is a part of the expected error, and
    // Options are added to the command line.
    struct TCase {
        const char* Name;
        std::function<json(json)> Change; // of the .gltf
        std::vector<std::uint8_t> Buffer;
        const char* Message;
        std::vector<std::string> Options = {};
    };
    const std::vector<TCase> cases = {
        {"index out of range",
         [](json d) {
             d["accessors"][2]["componentType"] = 5121; // bytes: 0, 0, 1 ... then 0x02 0x00
             d["accessors"][2]["count"] = 6;
             return d;
         },
         [&] {
             std::vector<std::uint8_t> b = good;
             // The three indices are stored in two bytes each. Read as single bytes they are six,
             // and the sixth, the high byte of the last index, becomes the 9 that the message
             // reports.
             b[SmallGltfAt::Indices + 5] = 9;
             return b;
         }(),
         "an index of 9, out of its 3 vertices"},
        {"accessor past its buffer",
         [](json d) {
             d["accessors"][0]["count"] = 4;
             return d;
         },
         good, "runs past the end of its buffer view"},
        {"count that overflows",
         [](json d) {
             // Three times this count is 2^64 + 2, so the size of that many 12-byte elements would
             // wrap to 8 in 64-bit arithmetic and seem to fit. The count has to be refused before
             // it is multiplied.
             d["accessors"][0]["count"] = 6148914691236517206ull;
             return d;
         },
         good, "count out of range"},
        {"view past its buffer",
         [](json d) {
             d["bufferViews"][0]["byteLength"] = 400;
             return d;
         },
         good, "buffer view 0 lies outside its buffer"},
        {"NaN position", [](json d) { return d; },
         withFloat(SmallGltfAt::Positions + 4, std::numeric_limits<float>::quiet_NaN()),
         "NaN or infinite"},
        {"infinite position", [](json d) { return d; },
         withFloat(SmallGltfAt::Positions, std::numeric_limits<float>::infinity()),
         "NaN or infinite"},
        {"missing buffer",
         [](json d) {
             d["buffers"][0]["uri"] = "missing.bin";
             return d;
         },
         good, "no file missing.bin beside it"},
        {"buffer outside the folder",
         [](json d) {
             // No file of that name lies in the folder above, yet the message has to be about the
             // path and not about a missing file.
             d["buffers"][0]["uri"] = "../small.gltf";
             return d;
         },
         good, "leads outside the asset's folder"},
        {"missing image",
         [](json d) {
             d["images"][0]["uri"] = "missing.png";
             return d;
         },
         good, "(a missing image)"},
        {"image of no format the loaders read",
         [](json d) {
             d["images"][0]["uri"] = "data:image/png;base64,AAAAAAAA";
             return d;
         },
         good, "does not load"},
        {"cycle in the node tree",
         [](json d) {
             // Node 2 is already a child of node 1, so this closes the loop 1, 2, 1. Node 1 now
             // has a parent and therefore leaves the scene's list of roots.
             d["nodes"][2]["children"] = {1};
             d["scenes"][0]["nodes"] = {0};
             return d;
         },
         good, "is on a cycle of the node tree"},
        {"cycle without a root",
         [](json d) {
             d["nodes"][2]["children"] = {1};
             d["nodes"][0]["children"] = json::array();
             d["scenes"][0]["nodes"] = {0};
             d["nodes"].push_back({{"children", {3}}}); // node 3, its own child
             return d;
         },
         good, "its own"},
        {"skin joint that is no node",
         [](json d) {
             d["skins"][0]["joints"] = {1, 7};
             return d;
         },
         good, "a joint that is not a node"},
        {"Draco required",
         [](json d) {
             d["extensionsRequired"] = {"KHR_draco_mesh_compression"};
             d["extensionsUsed"] = {"KHR_draco_mesh_compression"};
             return d;
         },
         good, "requires the extension KHR_draco_mesh_compression"},
        {"points",
         [](json d) {
             d["meshes"][0]["primitives"][0]["mode"] = 0;
             return d;
         },
         good, "points or lines"},
        {"a day of frames",
         [](json d) {
             // The accessor's stated maximum is changed together with the stored time, so the two
             // agree and the length alone is at fault: at ten frames a second, some 864,000
             // frames.
             d["accessors"][6]["max"] = {86400};
             return d;
         },
         withFloat(SmallGltfAt::Times + 4, 86400), "more than the game's 512"},
        {"decreasing times", [](json d) { return d; }, withFloat(SmallGltfAt::Times + 4, -1),
         "negative or decrease"},
        {"deep JSON",
         [](json d) {
             json deep = json::array();
             // Each round wraps the value in one more array. A hundred rounds go well past the
             // limit of 64, and the depth must be refused even in extras, which carry no model
             // data.
             for (int i = 0; i < 100; ++i)
                 deep = json::array({deep});
             d["extras"] = deep;
             return d;
         },
         good, "nests deeper than 64"},
        {"player without its animations",
         [](json d) { return d; },
         good,
         "missing: stand, run, attack",
         {"--player"}},
    };
    for (const TCase& c : cases) {
        const fs::path folder = dir.Path() / "in";
        // Each case starts from an empty input folder. The output folder is shared and must never
        // come into being, so a case that did create it would make the later ones fail too.
        fs::remove_all(folder);
        fs::create_directory(folder);
        const fs::path file = folder / "bad.gltf";
        Write(file, c.Change(SmallGltf(c.Buffer)).dump());
        const fs::path out = dir.Path() / "out";
        std::vector<std::string> args = {file.string(), "-o", out.string()};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        const TRunResult r = Import(args);
        EXPECT_EQ(r.Status, 1) << c.Name;
        EXPECT_NE(r.Err.find(file.string() + ": "), std::string::npos) << c.Name << ": " << r.Err;
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << c.Name << ": " << r.Err;
        // The error is a single line: exactly one newline, however many faults follow from the
        // first.
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << c.Name << ": " << r.Err;
        EXPECT_FALSE(fs::exists(out)) << c.Name;
    }
    // Damaged GLBs: a BIN chunk running past the file, a length that is not the file's.
    std::vector<std::uint8_t> glb = Glb(SmallGltf(), good);
    std::vector<std::uint8_t> cut = glb;
    cut.resize(cut.size() - 8);
    // Bytes 8 to 11 of a GLB hold its total length, lowest byte first. It is corrected for the
    // eight bytes cut off, so that the header agrees with the file and only the BIN chunk's own
    // length is too long. Two bytes are enough for a file this small.
    cut[8] = static_cast<std::uint8_t>(cut.size());
    cut[9] = static_cast<std::uint8_t>(cut.size() >> 8);
    std::vector<std::uint8_t> longer = glb;
    // Changes the stated length by four and leaves every other byte alone, so only the comparison
    // with the file's real size can find it.
    longer[8] ^= 4;
    for (const auto& [bytes, message] :
         {std::pair{cut, "runs past the file"}, std::pair{longer, "the GLB header says"}}) {
        const fs::path file = dir.Path() / "bad.glb";
        Write(file, bytes);
        const TRunResult r = Import({file.string(), "-o", (dir.Path() / "out").string()});
        EXPECT_EQ(r.Status, 1);
        EXPECT_NE(r.Err.find(message), std::string::npos) << r.Err;
        EXPECT_FALSE(fs::exists(dir.Path() / "out"));
    }
}

// Colours of every pixel, whatever the palette's order.
std::vector<std::uint32_t> Pixels(const std::string& file) {
    RegisterFileFormats();
    platform::TBitmap b;
    platform::LoadPicture(file, b);
    // The size goes in front of the pixels, so that pictures of different shapes, such as 2 by 8
    // and 4 by 4, cannot compare equal.
    std::vector<std::uint32_t> out = {static_cast<std::uint32_t>(b.Width()),
                                      static_cast<std::uint32_t>(b.Height())};
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            out.push_back(b.PixelRGB(x, y));
    return out;
}

// The entries in their stored order, so two palettes with the same colours in another order differ
// here, though Pixels would not tell such pictures apart.
std::vector<std::array<std::uint8_t, 3>> Palette(const std::string& file) {
    RegisterFileFormats();
    platform::TBitmap b;
    platform::LoadPicture(file, b);
    std::vector<std::array<std::uint8_t, 3>> out;
    for (const platform::TPaletteEntry& e : b.Palette())
        out.push_back({e.Red, e.Green, e.Blue});
    return out;
}

// Imported frame by frame against the original: the same triangles and texture coordinates (in
// the skin's pixels),
// every corner's position within one of the import's quantisation steps, the same frame names
// (as far as the export carried them).
void ExpectSameModel(const TModelInstance& original, const TModelInstance& back, int frames,
                     const std::string& what) {
    // These two must hold before the loops below index frames and triangles by the same numbers in
    // both models. A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_EQ(back.FrameCount(), frames) << what;
    ASSERT_EQ(back.TriangleCount, original.TriangleCount) << what;
    for (int f = 0; f < frames; ++f)
        EXPECT_EQ(back.FrameNames[static_cast<std::size_t>(f)],
                  original.FrameNames[static_cast<std::size_t>(f)])
            << what << " frame " << f;
    // The import's step on each axis of each frame: its frame's extent over 255.
    std::vector<TVector3> steps;
    for (int f = 0; f < frames; ++f) {
        TVector3 lo = back.Frame(f)[0], hi = lo;
        for (int v = 0; v < back.VertexCount(); ++v) {
            const TVector3& q = back.Frame(f)[v];
            lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
            hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
        }
        // The added thousandth allows for rounding and keeps the tolerance above zero on an axis
        // where a frame is flat.
        steps.push_back({(hi.x - lo.x) / 255 + 1e-3f, (hi.y - lo.y) / 255 + 1e-3f,
                         (hi.z - lo.z) / 255 + 1e-3f});
    }
    // Misses are counted and reported once a model, since a check for each corner of each frame
    // could print thousands of lines.
    std::size_t far = 0, texCoords = 0;
    for (int t = 0; t < original.TriangleCount; ++t)
        for (int k = 0; k < 3; ++k) {
            // Triangles and their corners are matched by position, so the import must keep their
            // order. Vertices are reached through each model's own indices and may be numbered
            // differently.
            const TModelTriangle& a = original.Triangle(t);
            const TModelTriangle& b = back.Triangle(t);
            const TSkinCoord& ta = original.StoredTexCoord(a.TexCoord[k]);
            const TSkinCoord& tb = back.StoredTexCoord(b.TexCoord[k]);
            // In the texture's pixels, which may not be the size the original's header says.
            const double sw = double(back.Header.SkinWidth) / original.Header.SkinWidth;
            const double sh = double(back.Header.SkinHeight) / original.Header.SkinHeight;
            // Half a pixel is the most that rounding to a whole pixel can move a coordinate. With
            // a header twice the texture's width, 101 becomes 50.5, and both 50 and 51 pass.
            texCoords +=
                std::abs(ta.s * sw - tb.s) > 0.5 + 1e-6 || std::abs(ta.t * sh - tb.t) > 0.5 + 1e-6;
            for (int f = 0; f < frames; ++f) {
                const TVector3& p = original.Frame(f)[a.Vertex[k]];
                const TVector3& q = back.Frame(f)[b.Vertex[k]];
                const TVector3& step = steps[static_cast<std::size_t>(f)];
                far += std::abs(p.x - q.x) > step.x || std::abs(p.y - q.y) > step.y ||
                       std::abs(p.z - q.z) > step.z;
            }
        }
    EXPECT_EQ(texCoords, 0u) << what << ": corners of other texture coordinates";
    EXPECT_EQ(far, 0u) << what << ": corners further than one quantisation step";
}

} // namespace

TEST(Import, EveryPlayerExportedAndImportedBack) {
    VELKOR_REQUIRE_PLAYERS_TO_DRAW(players);
    TempDir dir;
    std::set<std::string> done;
    for (const PlayerEntry& p : players) {
        // Several entries may share a folder and differ only in skin; the first of them stands for
        // the folder's models.
        if (!done.insert(p.Folder).second) continue;
        const fs::path folder = players.Dir / p.Folder;
        const std::string glb = (dir.Path() / (std::string(p.Folder) + ".glb")).string();
        const TRunResult e =
            RunToEnd(kToolBinary, {"export", folder.string() + "/" + p.Skin, "-o", glb});
        ASSERT_EQ(e.Status, 0) << e.Err;
        const std::string skin = platform::ResolveFileName((folder / p.Skin).string() + ".pcx");
        const TModelInstance body(nullptr,
                                  platform::ResolveFileName((folder / "tris.md2").string()));
        const TModelInstance weapon(nullptr,
                                    platform::ResolveFileName((folder / "weapon.md2").string()));
        // A body with all the frames before AnimHalted counts as a full player. A shorter one is
        // imported without --player, which refuses a model that lacks the animations.
        const bool player = body.FrameCount() >= Animations[AnimHalted].FirstFrame;
        const std::string out = (dir.Path() / p.Folder).string();
        // The original skin supplies the palette, so the imported skin must match it entry for
        // entry below and not just in the colours of its pixels.
        std::vector<std::string> args = {glb, "-o", out, "--palette", skin};
        if (player) args.push_back("--player");
        const TRunResult r = Import(args);
        ASSERT_EQ(r.Status, 0) << p.Folder << ": " << r.Err;
        const int bodyFrames = player ? Animations[AnimHalted].FirstFrame : body.FrameCount();
        ExpectSameModel(body, TModelInstance(nullptr, out + "/tris.md2"), bodyFrames, p.Folder);
        ExpectSameModel(weapon, TModelInstance(nullptr, out + "/weapon.md2"),
                        std::min<int>(weapon.FrameCount(), Animations[AnimCrDeath].FirstFrame),
                        std::string(p.Folder) + " weapon");
        EXPECT_EQ(Pixels(out + "/skin.pcx"), Pixels(skin)) << p.Folder;
        EXPECT_EQ(Palette(out + "/skin.pcx"), Palette(skin)) << p.Folder;
        // A player with the twenty animations is a folder the game takes as it is.
        if (player) {
            const TRunResult q2 = RunToEnd(kToolBinary, {"check", "--q2", out});
            EXPECT_NE(q2.Out.find(", 0 failed, 0 warnings"), std::string::npos) << q2.Out << q2.Err;
        }
        const std::string weaponSkin = platform::ResolveFileName((folder / "weapon.pcx").string());
        // The weapon's skin in the body's palette: the same pixels when it has that palette.
        if (Palette(weaponSkin) == Palette(skin)) {
            EXPECT_EQ(Pixels(out + "/weapon.pcx"), Pixels(weaponSkin)) << p.Folder;
        }
    }
}
