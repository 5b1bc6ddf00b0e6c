// MD2 loading: decoding, what damaged files are refused with, sharing by name, and the real
// player models.
#include "models/md2.h"

#include "models/md2_writer.h"
#include "platform/ascii.h"
#include "platform/bytes.h"
#include "platform/exceptions.h"
#include "resources/file_maps.h"
#include "tests/support/test_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

namespace {

using testing_support::TempDir;

// Two frames of three vertices, three texture coordinates, two triangles, an 8 x 4 skin.
TMD2Description SmallModel() {
    // The model every test here starts from. Tests change it before writing or patch its written
    // bytes, so its counts and section order must agree with the layout constants below: 272 bytes
    // in all.
    TMD2Description m;
    m.SkinWidth = 8;
    m.SkinHeight = 4;
    m.Skins = {"players/small/skin.pcx"};
    m.TexCoords = {{0, 0}, {8, 0}, {4, 4}};
    // Each triangle lists three vertex indices, then three texture-coordinate indices. The second
    // is the first reversed, so both use the same vertex and coordinate pairs, which the corner
    // welding test relies on.
    m.Triangles = {{{0, 1, 2}, {0, 1, 2}}, {{2, 1, 0}, {2, 1, 0}}};
    // A frame is its name, scale, translation and vertices. Each vertex is four bytes: packed x, y
    // and z, then a normal number. Decoding gives byte x scale + translation, per axis, and the
    // values are chosen so that the results are exact in float.
    m.Frames = {
        {"stand01", {0.5f, 2, 1}, {-10, 3, -24}, {{255, 0, 128, 5}, {0, 0, 0, 0}, {1, 2, 3, 161}}},
        {"stand02", {1, 1, 1}, {0.25f, 0, 0}, {{10, 20, 30, 84}, {4, 5, 6, 1}, {7, 8, 9, 2}}}};
    return m;
}

// Header layout of SmallModel, used to aim patches.
constexpr std::int32_t SmallSize = 68 + 64 + 3 * 4 + 2 * 12 + 2 * (40 + 3 * 4);
// 68 bytes of header, 64 of the one skin name and 12 of texture coordinates put the triangles at
// offset 144.
constexpr std::size_t SmallTriangles = 68 + 64 + 3 * 4;
// Two triangles of 12 bytes each put the frames at 168. A frame takes 52 bytes, 40 of fixed fields
// and 4 for each of three vertices, so the second frame starts at 220.
constexpr std::size_t SmallFrames = SmallTriangles + 2 * 12;

// Overwrites a little-endian 16-bit field in place. The cast keeps the bit pattern of negative
// values, so -1 is stored as FF FF. There is no bounds check: offset + 2 must not exceed the size
// of bytes.
void PatchInt16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int16_t value) {
    platform::StoreLE16(bytes.data() + offset, static_cast<std::uint16_t>(value));
}

// Counts the entries of /proc/self/fd, which Linux fills with one entry per open descriptor. The
// directory being read is open during the count and adds itself, so a single result means little;
// the tests compare two results, where that extra entry cancels out.
int OpenDescriptorCount() {
    int n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// Loads the small model through the manager and checks each kind of record against values worked
// out by hand from SmallModel.
TEST(MD2, DecodesPackedVerticesAndTheRecords) {
    TempDir dir;
    const std::vector<std::uint8_t> bytes = WriteMD2(SmallModel());
    // Ties the writer's output to the layout constants. If this size were off, the patches of the
    // other tests would land on the wrong fields, so the test stops here.
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(SmallSize));
    TModelManager manager;
    TModelInstance* m = manager.GetModel(dir.Write("small.md2", bytes));
    ASSERT_EQ(m->FrameCount(), 2);
    ASSERT_EQ(m->VertexCount(), 3);
    // Vertex 0 of frame 0 is stored as 255, 0, 128: 255 x 0.5 - 10 = 117.5, 0 x 2 + 3 = 3 and 128
    // x 1 - 24 = 104. The extremes 0 and 255 also show that the bytes are read as unsigned.
    const TVector3 v = m->Frame(0)[0];
    EXPECT_EQ(v.x, 117.5f);
    EXPECT_EQ(v.y, 3.0f);
    EXPECT_EQ(v.z, 104.0f);
    // Here 1 x 0.5 - 10 = -9.5. The next two checks use the second frame's own scale and
    // translation: 10 x 1 + 0.25 = 10.25 and 9 x 1 + 0 = 9.
    EXPECT_EQ(m->Frame(0)[2].x, -9.5f);
    EXPECT_EQ(m->Frame(1)[0].x, 10.25f);
    EXPECT_EQ(m->Frame(1)[2].z, 9.0f);
    // The normal numbers are the fourth byte of each vertex, kept per frame beside the positions.
    // 161 is the highest number accepted; the damaged files below show 162 refused.
    EXPECT_EQ(std::vector<int>(m->FrameNormals(0), m->FrameNormals(0) + 3),
              (std::vector<int>{5, 0, 161}));
    EXPECT_EQ(std::vector<int>(m->FrameNormals(1), m->FrameNormals(1) + 3),
              (std::vector<int>{84, 1, 2}));
    EXPECT_EQ(m->FrameNames, (std::vector<std::string>{"stand01", "stand02"}));
    // A name of all sixteen bytes has no NUL: it ends where its field does.
    std::vector<std::uint8_t> longName = bytes;
    // The name follows six floats of scale and translation, hence the 24. The byte after its
    // sixteen is the first vertex's 255, so a decoder that read on to a NUL would return a longer
    // name.
    std::memcpy(longName.data() + SmallFrames + 24, "abcdefghijklmnop", 16);
    EXPECT_EQ(DecodeMD2("long.md2", longName.data(), longName.size()).FrameNames[0],
              "abcdefghijklmnop");
    // 1/8 and 1/4 have exact binary values, so these can be compared for equality.
    EXPECT_EQ(m->InvSkinWidth, 0.125f);
    EXPECT_EQ(m->InvSkinHeight, 0.25f);
    ASSERT_EQ(m->StoredTexCoordCount, 3);
    // Stored coordinates stay in whole texels, as in the file; they are not scaled by the inverse
    // skin size.
    EXPECT_EQ(m->StoredTexCoord(2).s, 4);
    EXPECT_EQ(m->StoredTexCoord(2).t, 4);
    ASSERT_EQ(m->TriangleCount, 2);
    EXPECT_EQ(m->Triangle(1).Vertex[0], 2);
    EXPECT_EQ(m->Triangle(1).TexCoord[2], 0);
    EXPECT_EQ(m->Header.OfsEnd, SmallSize);
    EXPECT_EQ(m->FileSize, static_cast<std::uint32_t>(SmallSize));
    EXPECT_EQ(m->SkinNames, std::vector<std::string>{"players/small/skin.pcx"});
}

// Guards the precision of the decoding, which the round numbers of SmallModel cannot show.
TEST(MD2, DecodingRoundsOnceFromTheExactProductAndSum) {
    // 255 x 0.1f + 0.3f: rounding the float product first gives a result one ulp away.
    TMD2Description d = SmallModel();
    d.Frames[0].Scale = {0.1f, 0.1f, 0.1f};
    d.Frames[0].Translate = {0.3f, 0.3f, 0.3f};
    const std::vector<std::uint8_t> bytes = WriteMD2(d);
    const TMD2Contents c = DecodeMD2("mem", bytes.data(), bytes.size());
    // An 8-bit byte times a 24-bit float significand fits a double exactly, and so does the sum
    // with these values, so the only rounding is the final cast to float.
    EXPECT_EQ(c.FrameData[0].x, static_cast<float>(255 * double{0.1f} + double{0.3f}));
}

// The small model, changed by Describe (when set) before it is written and by Patch (when set)
// after, decoded.
TMD2Contents DecodeChanged(const std::function<void(TMD2Description&)>& describe,
                           const std::function<void(std::vector<std::uint8_t>&)>& patch) {
    // Describe works on the model, so the writer still produces a file that agrees with itself;
    // Patch works on the finished bytes and can make the header contradict the contents. A refusal
    // leaves here as the decoder's exception. The bytes die on return, so the result must not
    // point into them.
    TMD2Description d = SmallModel();
    if (describe) describe(d);
    std::vector<std::uint8_t> bytes = WriteMD2(d);
    if (patch) patch(bytes);
    return DecodeMD2("mem", bytes.data(), bytes.size());
}

// Each case is odd but has to load. None of them touches the frames, so the first vertex has to
// come out unchanged.
TEST(MD2, AcceptsWhatTheFormatAllows) {
    struct Case {
        const char* what;
        std::function<void(TMD2Description&)> describe;
        std::function<void(std::vector<std::uint8_t>&)> patch;
    };
    const Case cases[] = {
        {"other ident and version", nullptr,
         [](auto& b) {
             // Neither the ident nor the version decides whether a file is read.
             b[0] = 'X';
             PatchInt32(b, MD2Field::Version, 3);
         }},
        {"trailing bytes after the end offset", nullptr,
         [](auto& b) { b.resize(b.size() + 37, 0xAB); }},
        {"no triangles and no texture coordinates",
         [](auto& d) {
             d.Triangles.clear();
             d.TexCoords.clear();
         },
         nullptr},
        {"texture-coordinate and triangle offsets at the end of the file", nullptr,
         [](auto& b) {
             // With both counts 0, a section may start exactly at the end, 272. An offset of 273
             // is refused, as the damaged files below show.
             PatchInt32(b, MD2Field::NumTexCoords, 0);
             PatchInt32(b, MD2Field::NumTriangles, 0);
             PatchInt32(b, MD2Field::OfsTexCoords, SmallSize);
             PatchInt32(b, MD2Field::OfsTriangles, SmallSize);
         }},
        {"skin names running past the end of the file", nullptr,
         [](auto& b) { PatchInt32(b, MD2Field::NumSkins, 1 << 30); }},
        {"a negative count of skin names", nullptr,
         [](auto& b) { PatchInt32(b, MD2Field::NumSkins, -1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A refusal would throw out of this call and fail the test, so no separate check for it is
        // needed.
        const TMD2Contents m = DecodeChanged(c.describe, c.patch);
        EXPECT_EQ(m.FrameData[0].x, 117.5f);
    }
}

// The header's skin names are kept when they fit, and never a reason to refuse the model.
TEST(MD2, SkinNamesAreKeptWhenTheyFitAndNeverRefuseTheModel) {
    using TNames = std::vector<std::string>;
    // Names is what the decoder has to keep; an empty list means that the names were dropped while
    // the model still loaded.
    struct Case {
        const char* what;
        std::function<void(TMD2Description&)> describe;
        std::function<void(std::vector<std::uint8_t>&)> patch;
        TNames names;
    };
    const Case cases[] = {
        {"one name", nullptr, nullptr, {"players/small/skin.pcx"}},
        {"two, either separator",
         [](auto& d) {
             // Names come back byte for byte: neither the backslashes nor the capitals are
             // normalised.
             d.Skins = {"players\\small\\Skin.PCX", "w_gun.pcx"};
         },
         nullptr,
         {"players\\small\\Skin.PCX", "w_gun.pcx"}},
        {"none", [](auto& d) { d.Skins.clear(); }, nullptr, {}},
        {"a name of all 64 bytes, without its zero",
         nullptr,
         [](auto& b) { std::fill_n(b.begin() + 68, 64, std::uint8_t{'a'}); },
         {std::string(64, 'a')}},
        {"more than 32", nullptr, [](auto& b) { PatchInt32(b, MD2Field::NumSkins, 33); }, {}},
        {"more than the file holds",
         nullptr,
         [](auto& b) { PatchInt32(b, MD2Field::NumSkins, 30); },
         {}},
        {"a negative count", nullptr, [](auto& b) { PatchInt32(b, MD2Field::NumSkins, -1); }, {}},
        {"past the end of the file",
         nullptr,
         [](auto& b) { PatchInt32(b, MD2Field::OfsSkins, SmallSize - 63); },
         {}},
        {"a negative offset", nullptr, [](auto& b) { PatchInt32(b, MD2Field::OfsSkins, -64); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TMD2Contents m = DecodeChanged(c.describe, c.patch);
        // The names are kept all or none. A count of 30 needs 30 x 64 = 1920 bytes from offset 68,
        // and although three names would fit in the 272-byte file, none is kept. An offset of 272
        // - 63 = 209 puts the name's end at 273, one byte too far.
        EXPECT_EQ(m.SkinNames, c.names);
    }
    TempDir dir;
    TModelManager manager;
    // The same names have to reach the instance the manager hands out, not just the decoder's
    // result.
    EXPECT_EQ(manager.GetModel(dir.Write("small.md2", WriteMD2(SmallModel())))->SkinNames,
              TNames{"players/small/skin.pcx"});
}

// The distance between frames comes from the header's frame size, not from the vertex count.
TEST(MD2, FramesLongerThanTheirVerticesAreSteppedByTheFrameSize) {
    TMD2Description d = SmallModel();
    // Eight more bytes make each frame 60 long, so the second starts at 168 + 60 = 228. A stride
    // of 52 would start it at 220, on the filler bytes written below.
    d.ExtraFrameBytes = 8;
    std::vector<std::uint8_t> bytes = WriteMD2(d);
    const std::size_t frames = 68 + 64 + 12 + 24;
    // Bytes that would show up as vertices if the stride were 40 + 4 x vertices.
    for (std::size_t i = 0; i < 8; ++i)
        bytes[frames + 52 + i] = 0xEE;
    const TMD2Contents c = DecodeMD2("mem", bytes.data(), bytes.size());
    // FrameData holds the frames one after another, three vertices each: index 3 is the second
    // frame's first vertex, and index 5 its last.
    EXPECT_EQ(c.FrameData[3].x, 10.25f);
    EXPECT_EQ(c.FrameData[5].z, 9.0f);
}

// Every case must throw a platform::Exception whose message starts with the right fixed text and
// the path, and must leave the manager's list empty.
TEST(MD2, DamagedFilesAreRefusedWithTheFileNameAndNothingIsCached) {
    const std::string invalid = "Invalid MD2 file ";
    const std::string oob = "Out of bounds pointer ! ";
    using Patch = std::function<void(std::vector<std::uint8_t>&)>;
    const auto field = [](std::size_t offset, std::int32_t value) -> Patch {
        // Captured by copy, because the returned patch runs long after the parameters of this
        // helper are gone.
        return [=](auto& b) { PatchInt32(b, offset, value); };
    };
    const auto triangleIndex = [](std::size_t which, std::int16_t value) -> Patch {
        // Aims at the second triangle, 12 bytes in. Which 0 to 2 are its vertex indices, 3 to 5
        // its texture-coordinate indices: 5 gives 144 + 12 + 10 = 166.
        return [=](auto& b) { PatchInt16(b, SmallTriangles + 12 + 2 * which, value); };
    };
    // The normal number of vertex Vertex of frame Frame.
    const auto normal = [](std::size_t frame, std::size_t vertex, std::uint8_t value) -> Patch {
        // For frame 1, vertex 2 this is 168 + 52 + 40 + 8 + 3 = 271, the last byte of the file.
        return [=](auto& b) { b[SmallFrames + frame * (40 + 12) + 40 + 4 * vertex + 3] = value; };
    };
    struct Case {
        const char* what;
        Patch patch;
        std::string message; // the fixed text the message starts with, before the file's name
    };
    // A section whose start lies outside the file gets the pointer message; bad counts, sizes and
    // indices, and sections that start inside but end beyond, get the other. The count 0x40000000
    // times 4 is 2^32, which is 0 in 32 bits, so it is refused only if the size is computed wider.
    const Case cases[] = {
        {"shorter than the header", [](auto& b) { b.resize(67); }, invalid},
        {"negative frame count", field(MD2Field::NumFrames, -1), invalid},
        {"negative vertex count", field(MD2Field::NumVertices, -1), invalid},
        {"negative texture-coordinate count", field(MD2Field::NumTexCoords, -1), invalid},
        {"negative triangle count", field(MD2Field::NumTriangles, -2), invalid},
        {"no frames", field(MD2Field::NumFrames, 0), invalid},
        {"no vertices", field(MD2Field::NumVertices, 0), invalid},
        {"skin width 0", field(MD2Field::SkinWidth, 0), invalid},
        {"skin height 0", field(MD2Field::SkinHeight, 0), invalid},
        {"frame size below 40 + 4n", field(MD2Field::FrameSize, 51), invalid},
        {"last frame starts at the end, ends beyond", field(MD2Field::NumFrames, 3), invalid},
        {"vertices of the last frame beyond the end", [](auto& b) { b.resize(b.size() - 1); },
         invalid},
        {"texture coordinates ending beyond (count x 4 wraps in 32 bits)",
         field(MD2Field::NumTexCoords, 0x40000000), invalid},
        {"triangles ending beyond", field(MD2Field::NumTriangles, 0x7FFFFFFF), invalid},
        {"vertex index = vertex count", triangleIndex(1, 3), invalid},
        {"vertex index negative", triangleIndex(0, -1), invalid},
        {"texture-coordinate index = count", triangleIndex(5, 3), invalid},
        {"texture-coordinate index negative", triangleIndex(4, -32768), invalid},
        {"normal number 162, past the table", normal(1, 2, 162), invalid},
        {"normal number 255", normal(0, 0, 255), invalid},
        {"frames start beyond the end", field(MD2Field::OfsFrames, SmallSize + 1), oob},
        {"frames start at a negative offset", field(MD2Field::OfsFrames, -1), oob},
        {"texture coordinates start beyond", field(MD2Field::OfsTexCoords, SmallSize + 1), oob},
        {"triangles start beyond", field(MD2Field::OfsTriangles, SmallSize + 1), oob},
        // Order: frames are tested before texture coordinates, texture coordinates before
        // triangles, all of them before their contents.
        {"frame end beyond before texcoord start beyond",
         [](auto& b) {
             // Both faults are present, and the message tells which was found first: a third frame
             // would end at 324, while the coordinates' start at 273 would give the pointer
             // message.
             PatchInt32(b, MD2Field::NumFrames, 3);
             PatchInt32(b, MD2Field::OfsTexCoords, SmallSize + 1);
         },
         invalid},
        {"texcoord start beyond before triangle end beyond",
         [](auto& b) {
             // The negative start has to win over 100 triangles, whose 1200 bytes also overrun the
             // file.
             PatchInt32(b, MD2Field::OfsTexCoords, -4);
             PatchInt32(b, MD2Field::NumTriangles, 100);
         },
         oob},
        {"texcoord end beyond before triangle start beyond",
         [](auto& b) {
             // 100 coordinates from offset 132 end at 532, past 272, and this has to be reported
             // before the triangles' start at 276.
             PatchInt32(b, MD2Field::NumTexCoords, 100);
             PatchInt32(b, MD2Field::OfsTriangles, SmallSize + 4);
         },
         invalid},
    };
    TempDir dir;
    TModelManager manager;
    // Taken once the folder and the manager exist, so that only descriptors left open by the
    // failed loads can change the count.
    const int descriptors = OpenDescriptorCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that patches do not add up. The path is the same each
        // time.
        std::vector<std::uint8_t> bytes = WriteMD2(SmallModel());
        c.patch(bytes);
        const std::string path = dir.Write("damaged.md2", bytes);
        try {
            manager.GetModel(path);
            // Records the failure and lets the loop go on to the remaining cases.
            ADD_FAILURE() << "loaded";
        } catch (const platform::Exception& e) {
            const std::string message = e.what();
            // rfind with position 0 matches at the start or not at all, so this is a prefix test.
            // The detail after the colon is left open.
            EXPECT_EQ(message.rfind(c.message + path + ": ", 0), 0u) << message;
        }
        EXPECT_TRUE(manager.List.empty());
    }
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

// Follows one entry of the manager's list from first load through sharing and release to a second
// load.
TEST(MD2, OneInstancePerNameInAnyCaseReloadedAfterTheLastRelease) {
    TempDir dir;
    const std::string path = dir.Write("Body.md2", WriteMD2(SmallModel()));
    // Differs from the written name only in case.
    const std::string other = (dir.Path() / "BODY.MD2").string();
    TModelManager manager;
    TModelInstance* a = manager.GetModel(path);
    TModelInstance* b = manager.GetModel(other);
    ASSERT_EQ(a, b);
    EXPECT_EQ(a->RefCount, 2);
    ASSERT_EQ(manager.List.size(), 1u);
    // The entry keeps the spelling of the first request; the second one did not rename it.
    EXPECT_EQ(manager.List[0].first, path);
    // Each GetModel is paired with one Release. The second takes the count to 0 and removes the
    // entry, so neither pointer is used after it.
    a->Release();
    b->Release();
    EXPECT_TRUE(manager.List.empty());
    TModelInstance* c = manager.GetModel(other); // the cache forgot it; found on disk in any case
    EXPECT_EQ(c->RefCount, 1);
    // A new entry was made, named as this request spelt it.
    EXPECT_EQ(manager.List[0].first, other);
}

TEST(MD2, HeldModelsKeepNoFileOpen) {
    TempDir dir;
    const std::string p1 = dir.Write("one.md2", WriteMD2(SmallModel()));
    const std::string p2 = dir.Write("two.md2", WriteMD2(SmallModel()));
    // Counted after the files are written and before the manager exists, so both comparisons below
    // share one baseline.
    const int descriptors = OpenDescriptorCount();
    {
        TModelManager manager;
        // Repeated requests for one name and a second model are all held without a Release, so an
        // open file kept per load or per model would show.
        for (int i = 0; i < 3; ++i)
            manager.GetModel(p1);
        manager.GetModel(p2);
        EXPECT_EQ(OpenDescriptorCount(), descriptors) << "decoded at load, unmapped since";
    }
    // Again after the manager is destroyed with its models still held.
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

// Corners as the drawing passes index them: triangle i's corner k is Corners[TexturedIndices[3i +
// 2 - k]] (the textured pass sends corners 2, 1, 0) and vertex ShadowIndices[3i + k]; no pair
// twice; corners numbered in the order first met.
void ExpectCornersReproduceTheTriangles(const TModelInstance& m) {
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_EQ(m.TexturedIndices.size(), 3 * m.Triangles.size());
    ASSERT_EQ(m.ShadowIndices.size(), 3 * m.Triangles.size());
    // Next is the number of distinct corners met so far. An index may repeat an earlier corner or
    // be exactly next, which introduces a new one; a larger index would skip a number.
    std::uint32_t next = 0;
    for (std::size_t c = 0; c < m.TexturedIndices.size(); ++c) {
        const std::uint32_t corner = m.TexturedIndices[c];
        ASSERT_LE(corner, next) << "corner " << c << " skips a number";
        if (corner == next) ++next;
    }
    // Equality means that no stored corner goes unused.
    EXPECT_EQ(next, m.Corners.size());
    for (std::size_t i = 0; i < m.Triangles.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            // The 2 - k undoes the reversed order of the textured pass: slot 3i holds the
            // triangle's corner 2, and slot 3i + 2 its corner 0. The shadow indices keep the
            // file's order.
            const TModelCorner& corner = m.Corners[m.TexturedIndices[3 * i + 2 - k]];
            EXPECT_EQ(corner.Vertex, m.Triangles[i].Vertex[k]) << "triangle " << i;
            EXPECT_EQ(corner.TexCoord, m.Triangles[i].TexCoord[k]) << "triangle " << i;
            EXPECT_EQ(m.ShadowIndices[3 * i + k], m.Triangles[i].Vertex[k]) << "triangle " << i;
        }
    // Compares each pair of corners once. A repeat would mean that the welding had missed a match.
    for (std::size_t a = 0; a < m.Corners.size(); ++a)
        for (std::size_t b = a + 1; b < m.Corners.size(); ++b)
            ASSERT_FALSE(m.Corners[a].Vertex == m.Corners[b].Vertex &&
                         m.Corners[a].TexCoord == m.Corners[b].TexCoord)
                << "corners " << a << " and " << b << " are one pair";
}

TEST(MD2, TrianglesAreWeldedIntoCornersForIndexedDrawing) {
    TempDir dir;
    TMD2Description d = SmallModel();
    // The second triangle repeats the first one's pairs; the third reuses two and brings vertex
    // 0 with another coordinate.
    d.Triangles.push_back({{0, 2, 1}, {1, 2, 1}});
    TModelManager manager;
    const TModelInstance* m = manager.GetModel(dir.Write("small.md2", WriteMD2(d)));
    ExpectCornersReproduceTheTriangles(*m);
    ASSERT_EQ(m->Corners.size(), 4u);
    // Vertex and coordinate, in the order sent. The first triangle gives (2,2), (1,1), (0,0); the
    // second adds nothing; the third sends (1,1), (2,2), (0,1), of which only the last is new.
    const TModelCorner expected[] = {{2, 2}, {1, 1}, {0, 0}, {0, 1}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(m->Corners[i].Vertex, expected[i].Vertex) << "corner " << i;
        EXPECT_EQ(m->Corners[i].TexCoord, expected[i].TexCoord) << "corner " << i;
    }
    // The third triangle therefore reads 1, 0, 3. Vertex 0 has two corners, 2 and 3, because a
    // corner is a vertex together with its coordinate.
    EXPECT_EQ(m->TexturedIndices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 0, 1, 0, 3}));
    // Shadows need positions only, so these are plain vertex indices, and vertex 0 stays a single
    // index whatever its coordinate.
    EXPECT_EQ(m->ShadowIndices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 0, 0, 2, 1}));
}

TEST(MD2, EveryRealPlayerModelLoads) {
    VELKOR_REQUIRE_SHARED_DATA();
    struct Case {
        // The skin size is checked for the body only; frames, vertices and triangles are checked
        // for body and weapon alike.
        const char* folder;
        int skinW, skinH, frames, vertices, triangles, weaponFrames, weaponVertices,
            weaponTriangles;
    };
    const Case cases[] = {
        {"zarlag", 512, 256, 198, 345, 674, 198, 59, 106},
        {"UfoPS", 256, 180, 198, 244, 489, 173, 69, 134},
        {"potator", 256, 256, 198, 305, 531, 173, 26, 40},
        {"slith", 256, 256, 198, 343, 682, 173, 44, 70},
        {"vicar", 320, 200, 198, 472, 938, 173, 32, 48},
        {"barny", 320, 200, 198, 148, 264, 173, 150, 288},
        {"fulimo", 256, 256, 198, 71, 134, 173, 32, 48}, // files are tris.MD2, weapon.MD2
        {"karrot", 256, 256, 198, 89, 150, 198, 4, 2},
    };
    const std::filesystem::path players = testing_support::SharedDataDir() / "players";
    TModelManager manager;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // Asked for in lower case, as the roster builds the names.
        TModelInstance* body = manager.GetModel((players / c.folder / "tris.md2").string());
        EXPECT_EQ(body->FrameCount(), c.frames);
        EXPECT_EQ(body->VertexCount(), c.vertices);
        EXPECT_EQ(body->TriangleCount, c.triangles);
        // Inverses of sizes such as 180 or 320 are not exact in binary, hence the comparison with
        // a small tolerance.
        EXPECT_FLOAT_EQ(body->InvSkinWidth, 1.0f / static_cast<float>(c.skinW));
        EXPECT_FLOAT_EQ(body->InvSkinHeight, 1.0f / static_cast<float>(c.skinH));
        TModelInstance* weapon = manager.GetModel((players / c.folder / "weapon.md2").string());
        EXPECT_EQ(weapon->FrameCount(), c.weaponFrames);
        EXPECT_EQ(weapon->VertexCount(), c.weaponVertices);
        EXPECT_EQ(weapon->TriangleCount, c.weaponTriangles);
        for (const TModelInstance* m : {body, weapon})
            ExpectCornersReproduceTheTriangles(*m);
        // Fewer corners than indices means that at least one corner serves several triangles.
        EXPECT_LT(body->Corners.size(), body->TexturedIndices.size()) << "corners are shared";
        for (const TModelInstance* m : {body, weapon})
            for (int f = 0; f < m->FrameCount(); ++f)
                for (int v = 0; v < m->VertexCount(); ++v) {
                    // Each vertex of each frame has to be finite and near the origin; a wrong
                    // stride or misread scale would be likely to break the bound.
                    const TVector3 p = m->Frame(f)[v];
                    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
                    ASSERT_LT(std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z), 1000.0f);
                }
    }
    // Every .md2 file there, whatever its folder or spelling, loads too.
    for (const auto& e : std::filesystem::recursive_directory_iterator(players)) {
        // The comparison has to accept .MD2 as well, since fulimo's files are spelt that way.
        if (!platform::SameAsciiText(e.path().extension().string(), ".md2")) continue;
        SCOPED_TRACE(e.path().string());
        // The models loaded above are still held, so asking for them again, in whatever case,
        // finds the shared instance; the other files are decoded here for the first time.
        EXPECT_NO_THROW(manager.GetModel(e.path().string()));
    }
}

} // namespace
