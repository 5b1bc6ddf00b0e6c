// The generated sample players: the generator is run into scratch folders, and what it wrote is
// read back through the program's own loaders and checked for what the demo, other MD2 tools and
// a person watching rely on: the file layout, the animation ranges really moving, the gun
// staying in the hand, the triangle winding, the skins, and byte-identical reruns.
#include "models/file_formats.h"
#include "models/md2.h"
#include "platform/ini.h"
#include "platform/picture.h"
#include "support/test_support.h"
#include "support/xvfb_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

// VELKOR_BINARY_DIR has to be a string literal, since it is joined to the program name by literal
// concatenation. A missing generator fails every test in SetUp, while a missing tool only skips
// the one test that runs it.
const std::string Generator = VELKOR_BINARY_DIR "/make-sample-players";
const std::string Tool = VELKOR_BINARY_DIR "/velkor-tool";

// Runs the generator into Folder; its exit status.
int Generate(const fs::path& Folder) {
    // The output folder is the generator's only argument. A status of 0 counts as success for the
    // callers.
    return testing_support::RunToEnd(Generator, {Folder.string()}).Status;
}

// Frames of the standard animations: first frame and count, in frame order.
struct TRange {
    const char* Name;
    int First, Count;
};
// The ranges join without gaps: each First is the previous First plus Count, as in run, 40 + 6 =
// 46, where attack starts. The last ends at 190 + 8 = 198, the body's frame count. Weapon models
// stop at 173, just before crdeath, so they hold no frames for the deaths.
constexpr TRange Ranges[] = {
    {"stand", 0, 40},     {"run", 40, 6},     {"attack", 46, 8},    {"pain1", 54, 4},
    {"pain2", 58, 4},     {"pain3", 62, 4},   {"jump", 66, 6},      {"flip", 72, 12},
    {"salute", 84, 11},   {"taunt", 95, 17},  {"wave", 112, 11},    {"point", 123, 12},
    {"crstand", 135, 19}, {"crwalk", 154, 6}, {"crattack", 160, 9}, {"crpain", 169, 4},
    {"crdeath", 173, 5},  {"death1", 178, 6}, {"death2", 184, 6},   {"death3", 190, 8}};

// One roster line, split: Key is the ini key, Folder the part of the value before the first slash
// and Skin the rest, without its extension.
struct TPlayerFiles {
    std::string Key, Folder, Skin;
};

// Copies the bytes instead of casting the pointer, so the offset need not be aligned. The value is
// taken in the machine's own byte order, which suits the little-endian MD2 fields on a
// little-endian machine. The caller must ensure that at + 4 lies within the buffer.
std::int32_t Int32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Stops at the first zero byte or after max bytes, because a name that fills its fixed-size field
// has no terminator.
std::string StringAt(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t max) {
    const char* p = reinterpret_cast<const char*>(b.data() + at);
    return std::string(p, strnlen(p, max));
}

double Distance(const TVector3& a, const TVector3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                     (a.z - b.z) * (a.z - b.z));
}

// The generator runs once for the whole suite, and every test reads that one output folder, so
// tests must leave it unchanged. SetUp checks the result of that run before each test. Roster then
// turns the ini file into entries, Folder maps an entry to its directory and Load opens a model
// from it.
class SamplePlayers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Out = new TempDir;
        // When the generator is not there, Status keeps its initial -1 and SetUp reports the
        // missing program.
        if (fs::exists(Generator)) Status = Generate(Out->Path());
    }
    static void TearDownTestSuite() {
        delete Out;
        Out = nullptr;
    }
    void SetUp() override {
        // Checked before Status, so that a missing program is not reported as a failed run. A
        // fatal failure here keeps the test body from running.
        ASSERT_TRUE(fs::exists(Generator)) << Generator << " is not built";
        ASSERT_EQ(Status, 0) << "the generator failed";
        // Paired with TearDown, so the registration lasts for one test and does not carry over
        // into the next.
        RegisterFileFormats();
    }
    void TearDown() override { UnregisterFileFormats(); }

    static fs::path Root() { return Out->Path(); }

    // The roster as the demo reads it.
    static std::vector<TPlayerFiles> Roster() {
        const platform::TIniFile ini((Root() / "velkor.ini").string());
        std::vector<TPlayerFiles> players;
        for (const std::string& key : ini.ReadSection("Velkor")) {
            const std::string value = ini.ReadString("Velkor", key, "");
            const std::size_t slash = value.find('/');
            // Entries without a slash are not players and are passed over. A value such as
            // "hero/red" gives folder "hero" and skin "red"; the split is at the first slash, so
            // any later one stays in the skin.
            if (slash == std::string::npos) continue;
            players.push_back({key, value.substr(0, slash), value.substr(slash + 1)});
        }
        return players;
    }
    static fs::path Folder(const TPlayerFiles& p) { return Root() / "players" / p.Folder; }

    static std::unique_ptr<TModelInstance> Load(const fs::path& file) {
        return std::make_unique<TModelInstance>(nullptr, file.string());
    }

    // Created in SetUpTestSuite and deleted in TearDownTestSuite, so the folder's life is that of
    // the suite and not of a single test.
    static TempDir* Out;
    static int Status;
};

TempDir* SamplePlayers::Out = nullptr;
int SamplePlayers::Status = -1;

TEST_F(SamplePlayers, RosterNamesAtLeastFourPlayersBelowARelativeModelPath) {
    const platform::TIniFile ini((Root() / "velkor.ini").string());
    // The default "?" makes a missing key fail the comparison.
    EXPECT_EQ(ini.ReadString("Options", "Path", "?"), "players/");
    const std::vector<TPlayerFiles> players = Roster();
    ASSERT_GE(players.size(), 4u);
    // Sets drop repeats, which is what the counts after the loop rely on: five entries with one
    // listed twice would leave four in the set against five players. Several entries may share a
    // folder if their skins differ.
    std::set<std::string> folders, entries;
    for (const TPlayerFiles& p : players) {
        folders.insert(p.Folder);
        entries.insert(p.Folder + "/" + p.Skin);
        for (const std::string& file :
             {std::string("tris.md2"), std::string("weapon.md2"), p.Skin + ".pcx",
              p.Skin + "_i.pcx", std::string("weapon.pcx")})
            EXPECT_TRUE(fs::is_regular_file(Folder(p) / file)) << p.Folder << "/" << file;
    }
    EXPECT_GE(folders.size(), 4u) << "at least four different models";
    EXPECT_EQ(entries.size(), players.size()) << "an entry listed twice";
}

// Header fields other MD2 tools read and our loader does not: ident, version, end offset, the
// skin name, the frame names, an empty GL command list.
TEST_F(SamplePlayers, ModelFilesCarryTheFormatsOwnFields) {
    for (const TPlayerFiles& p : Roster()) {
        struct TCase {
            std::string File, SkinName;
            int Frames;
        };
        const TCase cases[] = {{"tris.md2", "players/" + p.Folder + "/" + p.Skin + ".pcx", 198},
                               {"weapon.md2", "players/" + p.Folder + "/weapon.pcx", 173}};
        for (const TCase& c : cases) {
            SCOPED_TRACE(p.Folder + "/" + c.File);
            const std::vector<std::uint8_t> b = ReadFileBytes(Folder(p) / c.File);
            // The header is 17 four-byte fields. The last one read here starts at 64 and ends at
            // 68, so this check must come before the Int32At calls.
            ASSERT_GE(b.size(), 68u);
            EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "IDP2");
            EXPECT_EQ(Int32At(b, 4), 8);
            // The end offset equals the file size only if the file is neither cut short nor
            // followed by extra bytes.
            EXPECT_EQ(Int32At(b, 64), static_cast<std::int32_t>(b.size())) << "end offset";
            EXPECT_EQ(Int32At(b, 36), 0) << "GL command count";
            // An empty command list placed last starts where the file ends, so the two offsets
            // agree.
            EXPECT_EQ(Int32At(b, 60), Int32At(b, 64)) << "GL command offset";
            std::vector<std::string> skins;
            // The count is at 20 and the offset of the list at 44; each name takes a fixed 64
            // bytes, so name k starts 64 * k into it.
            for (int k = 0; k < Int32At(b, 20); ++k)
                skins.push_back(StringAt(b, static_cast<std::size_t>(Int32At(b, 44)) + 64 * k, 64));
            // The name may stand anywhere in the list, as one model can serve several roster
            // entries with different skins.
            EXPECT_NE(std::find(skins.begin(), skins.end(), c.SkinName), skins.end())
                << "the header does not name " << c.SkinName;
            // Fatal on a mismatch, because the name lookups below index frames up to 172 or 197
            // and would read outside the frame table if there were fewer.
            ASSERT_EQ(Int32At(b, 40), c.Frames);
            const std::size_t frames = static_cast<std::size_t>(Int32At(b, 56)),
                              frameSize = static_cast<std::size_t>(Int32At(b, 16));
            // Each frame record starts with its scale and translation, six floats or 24 bytes,
            // followed by a 16-byte name.
            auto frameName = [&](int f) { return StringAt(b, frames + f * frameSize + 24, 16); };
            EXPECT_EQ(frameName(0), "stand01");
            EXPECT_EQ(frameName(40), "run1");
            // Numbers in the names count from 1 within a range: crpain starts at 169, so frame 172
            // is its fourth. This is also the weapon's last frame.
            EXPECT_EQ(frameName(172), "crpain4");
            if (c.Frames == 198) {
                // The eighth frame of death3, 197 - 190 + 1, with its number written in two
                // digits.
                EXPECT_EQ(frameName(197), "death308");
            }
        }
    }
}

TEST_F(SamplePlayers, ModelsLoadAndStandOnTheShadowPlane) {
    for (const TPlayerFiles& p : Roster()) {
        SCOPED_TRACE(p.Folder);
        const auto body = Load(Folder(p) / "tris.md2");
        const auto weapon = Load(Folder(p) / "weapon.md2");
        // Both counts are fatal because the loop further down indexes body frames up to 197.
        ASSERT_EQ(body->FrameCount(), 198);
        ASSERT_EQ(weapon->FrameCount(), 173);
        EXPECT_GE(body->TriangleCount, 200);
        EXPECT_LE(body->TriangleCount, 1000);
        // Texture coordinates stay on their skins (other tools do not clamp them).
        for (const TModelInstance* m : {body.get(), weapon.get()})
            for (int i = 0; i < m->StoredTexCoordCount; ++i) {
                const TSkinCoord& t = m->StoredTexCoord(i);
                ASSERT_GE(t.s, 0);
                ASSERT_GE(t.t, 0);
                // Scaling by the inverse skin size turns the stored coordinate into a fraction of
                // the skin, so 1.0 is the far edge and still allowed.
                ASSERT_LE(t.s * m->InvSkinWidth, 1.0f);
                ASSERT_LE(t.t * m->InvSkinHeight, 1.0f);
            }
        // Standing: feet on z = -24, head top near +30, no wider than a person.
        float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
        // Builds the bounding box of frame 0. The starting values lie far outside any model, so
        // the first vertex replaces both ends on each axis.
        for (int i = 0; i < body->VertexCount(); ++i) {
            const TVector3 v = body->Frame(0)[i];
            const float c[3] = {v.x, v.y, v.z};
            for (int a = 0; a < 3; ++a)
                lo[a] = std::min(lo[a], c[a]), hi[a] = std::max(hi[a], c[a]);
        }
        // MD2 stores each coordinate as one byte scaled over the frame's extent. A figure 54 units
        // high therefore has height steps of about 54 / 255 = 0.2, which the tolerance of 0.3
        // leaves room for.
        EXPECT_NEAR(lo[2], -24, 0.3);
        EXPECT_NEAR(hi[2], 30, 1.5);
        EXPECT_LT(hi[1] - lo[1], 24);
        EXPECT_LT(hi[0] - lo[0], 26);
        // Every frame keeps its lowest point on the ground or above it, and each death ends
        // lying down: low, and longer than it is high.
        for (int f = 0; f < 198; ++f) {
            float lo2[3] = {1e9f, 1e9f, 1e9f}, hi2[3] = {-1e9f, -1e9f, -1e9f};
            double meanZ = 0;
            for (int i = 0; i < body->VertexCount(); ++i) {
                const TVector3 v = body->Frame(f)[i];
                const float c[3] = {v.x, v.y, v.z};
                for (int a = 0; a < 3; ++a)
                    lo2[a] = std::min(lo2[a], c[a]), hi2[a] = std::max(hi2[a], c[a]);
                // Each vertex adds its share, so the sum is the mean height once the loop ends.
                meanZ += v.z / body->VertexCount();
            }
            EXPECT_GE(lo2[2], -24.3) << "frame " << f;
            // The last frames of crdeath, death1, death2 and death3: First + Count - 1, for
            // example 173 + 5 - 1 = 177. These numbers must follow any change to Ranges.
            if (f == 177 || f == 183 || f == 189 || f == 197) {
                EXPECT_NEAR(lo2[2], -24, 0.3) << "frame " << f;
                // With the ground at -24, the average vertex must be less than 12 units above it.
                EXPECT_LT(meanZ, -12) << "frame " << f << " does not lie on the ground";
                // Compared with the longer of the two horizontal extents, so the body may fall
                // along either axis.
                EXPECT_LT(hi2[2] - lo2[2], std::max(hi2[0] - lo2[0], hi2[1] - lo2[1]))
                    << "frame " << f << " does not lie on the ground";
            }
        }
    }
}

// The mean pose of each animation against its neighbours', and the motion inside it: a range
// that copied its neighbour or stood still would show the player doing nothing new.
TEST_F(SamplePlayers, EveryAnimationIsAPoseOfItsOwnAndMoves) {
    const TPlayerFiles p = Roster().front();
    const auto body = Load(Folder(p) / "tris.md2");
    const int n = body->VertexCount();
    std::vector<std::vector<TVector3>> mean;
    for (const TRange& r : Ranges) {
        std::vector<TVector3> m(static_cast<std::size_t>(n));
        for (int f = r.First; f < r.First + r.Count; ++f)
            for (int i = 0; i < n; ++i) {
                // Dividing each sample by the frame count gives the mean position of every vertex
                // over the range.
                m[i].x += body->Frame(f)[i].x / r.Count;
                m[i].y += body->Frame(f)[i].y / r.Count;
                m[i].z += body->Frame(f)[i].z / r.Count;
            }
        // Pushed in the order of Ranges, so mean[r] belongs to Ranges[r] in the loop below.
        mean.push_back(m);
    }
    // Takes the vertex that differs most, not an average, so moving one arm counts even while the
    // rest of the body is still.
    auto maxApart = [n](const TVector3* a, const TVector3* b) {
        double d = 0;
        for (int i = 0; i < n; ++i)
            d = std::max(d, Distance(a[i], b[i]));
        return d;
    };
    for (std::size_t r = 0; r < std::size(Ranges); ++r) {
        SCOPED_TRACE(Ranges[r].Name);
        // The first range has no neighbour before it and is checked for motion only.
        if (r > 0) {
            EXPECT_GT(maxApart(mean[r].data(), mean[r - 1].data()), 3.0);
        }
        double motion = 0;
        // Every later frame is compared with the range's first, so a slow movement adds up instead
        // of being lost in small steps between frames.
        for (int f = Ranges[r].First + 1; f < Ranges[r].First + Ranges[r].Count; ++f)
            motion = std::max(motion, maxApart(body->Frame(Ranges[r].First), body->Frame(f)));
        EXPECT_GT(motion, 2.0) << "the frames of the animation hardly move";
    }
}

// The gun is held: in every weapon frame some gun vertex touches the body (the hand), and the
// gun moves with it.
TEST_F(SamplePlayers, WeaponStaysInTheHand) {
    for (const TPlayerFiles& p : Roster()) {
        SCOPED_TRACE(p.Folder);
        const auto body = Load(Folder(p) / "tris.md2");
        const auto weapon = Load(Folder(p) / "weapon.md2");
        // Frame f of the weapon belongs to frame f of the body. The weapon's count sets the limit
        // because its model ends before the death frames.
        for (int f = 0; f < weapon->FrameCount(); ++f) {
            // The smallest distance over all pairs of gun and body vertices; one close pair is
            // enough to count as held.
            double nearest = 1e9;
            for (int w = 0; w < weapon->VertexCount(); ++w)
                for (int i = 0; i < body->VertexCount(); ++i)
                    nearest = std::min(nearest, Distance(weapon->Frame(f)[w], body->Frame(f)[i]));
            ASSERT_LT(nearest, 2.5) << "frame " << f << ": the gun is away from the body";
        }
        // Frame 0 belongs to stand and frame 50 to attack (46 to 53), so the same gun vertex must
        // have moved between the two poses.
        EXPECT_GT(Distance(weapon->Frame(0)[0], weapon->Frame(50)[0]), 3.0)
            << "aiming does not move the gun";
    }
}

// Triangles are stored clockwise as seen from outside: the signed volume the stored order
// encloses is negative (counter-clockwise storage would give the same volume positive), and
// its size is that of a person.
TEST_F(SamplePlayers, TrianglesAreStoredClockwiseSeenFromOutside) {
    for (const TPlayerFiles& p : Roster())
        for (const char* file : {"tris.md2", "weapon.md2"}) {
            SCOPED_TRACE(p.Folder + "/" + file);
            const auto m = Load(Folder(p) / file);
            double volume = 0;
            for (int t = 0; t < m->TriangleCount; ++t) {
                const TModelTriangle& tri = m->Triangle(t);
                const TVector3 a = m->Frame(0)[tri.Vertex[0]], b = m->Frame(0)[tri.Vertex[1]],
                               c = m->Frame(0)[tri.Vertex[2]];
                // Adds the signed volume of the tetrahedron from the origin to the triangle, a ·
                // (b × c) / 6. With a, b, c at 1 on the x, y and z axes, counter-clockwise from
                // outside, it is +1/6; swapping b and c gives -1/6. On a closed surface the parts
                // outside the body cancel, so the origin's position does not matter.
                volume += (a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) +
                           a.z * (b.x * c.y - b.y * c.x)) /
                          6;
            }
            if (std::string(file) == "tris.md2") {
                EXPECT_LT(volume, -1500);
                EXPECT_GT(volume, -6000);
            } else {
                // The gun is checked for its sign and for enclosing some volume, with no limit on
                // its size.
                EXPECT_LT(volume, -10);
            }
        }
}

TEST_F(SamplePlayers, SkinsArePalettisedPicturesOfTheModelsSizes) {
    bool notPowerOfTwo = false;
    std::vector<std::array<double, 3>> meanColours;
    for (const TPlayerFiles& p : Roster()) {
        SCOPED_TRACE(p.Folder);
        const std::vector<std::uint8_t> b = ReadFileBytes(Folder(p) / "tris.md2");
        platform::TBitmap skin;
        platform::LoadPicture((Folder(p) / (p.Skin + ".pcx")).string(), skin);
        EXPECT_EQ(skin.PixelFormat(), platform::TPixelFormat::pf8bit);
        // The model header holds the skin's width at 8 and its height at 12, and the picture must
        // match both for texture coordinates to land where intended.
        EXPECT_EQ(skin.Width(), Int32At(b, 8));
        EXPECT_EQ(skin.Height(), Int32At(b, 12));
        // v & (v - 1) clears the lowest set bit, which leaves zero only for a power of two: 64 &
        // 63 is 0, but 200 & 199 is 192.
        auto pow2 = [](int v) { return v > 0 && (v & (v - 1)) == 0; };
        // Collected over all players and checked after the loop, as one such skin is enough.
        notPowerOfTwo |= !pow2(skin.Width()) || !pow2(skin.Height());
        // Many colours in use (shading, not flat fills), and a colouring of its own.
        std::set<std::uint32_t> colours;
        std::array<double, 3> mean{};
        for (int y = 0; y < skin.Height(); ++y)
            for (int x = 0; x < skin.Width(); ++x) {
                const std::uint32_t c = skin.PixelRGB(x, y);
                colours.insert(c);
                // The shifts 16, 8 and 0 pick out the three colour bytes in turn. Dividing by the
                // pixel count makes each sum a mean between 0 and 255.
                for (int k = 0; k < 3; ++k)
                    mean[k] += ((c >> (16 - 8 * k)) & 0xff) / (1.0 * skin.Width() * skin.Height());
            }
        EXPECT_GT(colours.size(), 60u);
        // Each skin is compared with all those before it, which covers every pair. The channel
        // differences are summed: 10 + 5 + 5 = 20 would still be too close.
        for (const std::array<double, 3>& other : meanColours)
            EXPECT_GT(std::abs(mean[0] - other[0]) + std::abs(mean[1] - other[1]) +
                          std::abs(mean[2] - other[2]),
                      20)
                << "two players look alike";
        meanColours.push_back(mean);

        platform::TBitmap icon;
        platform::LoadPicture((Folder(p) / (p.Skin + "_i.pcx")).string(), icon);
        EXPECT_EQ(icon.Width(), 32);
        EXPECT_EQ(icon.Height(), 32);

        platform::TBitmap gun;
        platform::LoadPicture((Folder(p) / "weapon.pcx").string(), gun);
        const std::vector<std::uint8_t> w = ReadFileBytes(Folder(p) / "weapon.md2");
        EXPECT_EQ(gun.Width(), Int32At(w, 8));
        EXPECT_EQ(gun.Height(), Int32At(w, 12));
    }
    EXPECT_TRUE(notPowerOfTwo) << "no skin tests non-power-of-two sizes";
}

TEST_F(SamplePlayers, SecondRunWritesTheSameBytes) {
    TempDir again;
    ASSERT_EQ(Generate(again.Path()), 0);
    int files = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(Root())) {
        if (!e.is_regular_file()) continue;
        // The path below the output folder is the same in both runs, so it finds the matching file
        // in the second one.
        const fs::path rel = fs::relative(e.path(), Root());
        ASSERT_TRUE(fs::exists(again.Path() / rel)) << rel;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing the contents of both files,
        // as EXPECT_EQ would.
        EXPECT_TRUE(ReadFileBytes(e.path()) == ReadFileBytes(again.Path() / rel)) << rel;
        ++files;
    }
    // Without a lower limit, a walk that found no files would pass.
    EXPECT_GE(files, 17);
}

TEST_F(SamplePlayers, CompanionToolChecksTheRoster) {
    if (!fs::exists(Tool)) GTEST_SKIP() << Tool << " is not built";
    // The roster's model path is relative: the tool, like the demo, runs from the output folder.
    const testing_support::TRunResult check =
        testing_support::RunToEnd(Tool, {"check", "velkor.ini"}, Root());
    // The tool's error output is added to the message, so a failure shows what it objected to.
    EXPECT_EQ(check.Status, 0) << check.Err;
}

} // namespace
