/*
 * Exercises TQ2Model from its files to the pixels it draws. Most tests write a small model and
 * skin, set both names and call Load, which takes references from the shared model and texture
 * caches. CopyFrame then unpacks one frame into one of the FrameBuffers, Interpolate blends two
 * buffers into Vertices, and Draw and DrawShadow show that pose, each culling the opposite
 * winding. The blend test fills the buffers by hand and needs no files. Tests that expect an empty
 * cache list rely on earlier TQ2Model objects having released what they held.
 */
#include "models/q2_model.h"

#include "gl/gl_binding.h"
#include "support/model_fixtures.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace model_fixtures;

namespace {

// Pixels are packed with red in the top byte and alpha in the lowest, so the shift drops alpha:
// 0xFF0000FF becomes 0xFF0000.
constexpr std::uint32_t RGB(std::uint32_t rgba) {
    return rgba >> 8;
}

TEST_F(ModelGLTest, TextureCoordinatesAreScaledToTheSkinsPartOfItsTexture) {
    // A 200 x 100 skin goes into a 256 x 128 texture: ScaleS = 0.78125 / 200 = 1/256,
    // ScaleT = 0.78125 / 100 = 1/128.
    TMD2Description m = CountingModel(1);
    m.SkinWidth = 200;
    m.SkinHeight = 100;
    // The three pairs cover a negative coordinate, the skin's far corner and its origin. For the
    // first, s = 100/256 = 0.390625 and t = -10/128 = -0.078125. Dividing by powers of two is
    // exact in floats, which is why the checks below can use plain equality.
    m.TexCoords = {{100, -10}, {200, 100}, {0, 0}};
    TQ2Model model;
    model.SetModel(WriteModel("m.md2", m));
    model.SetSkin(WriteSkin("s.skn", SkinBytes(200, 100, [](int, int) { return 0u; })));
    model.Load();
    ASSERT_EQ(model.Skin->ScaleU, 0.78125f);
    ASSERT_EQ(model.TexCoords.size(), 3u);
    EXPECT_EQ(model.TexCoords[0].s, 0.390625f);
    EXPECT_EQ(model.TexCoords[0].t, -0.078125f);
    EXPECT_EQ(model.TexCoords[1].s, 0.78125f) << "the skin's right edge is ScaleU";
    EXPECT_EQ(model.TexCoords[1].t, 0.78125f);
    EXPECT_EQ(model.TexCoords[2].s, 0.0f);
}

TEST(Q2ModelBlend, InterpolateIsExactAtBothEnds) {
    struct Case {
        TVector3 A, B;
        float Fraction;
        TVector3 Expect;
    } cases[] = {
        {{1, 2, 3}, {3, 6, -1}, 0.5f, {2, 4, 1}},
        {{1, 2, 3}, {3, 6, -1}, 0.0f, {1, 2, 3}},
        // Blending in single precision would lose these: 1 + (1e-8 - 1) rounds to 0 in floats.
        {{1, -1, 0.1f}, {1e-8f, 3e-9f, 3e7f}, 1.0f, {1e-8f, 3e-9f, 3e7f}},
        {{1e-8f, 3e-9f, 3e7f}, {1, -1, 0.1f}, 0.0f, {1e-8f, 3e-9f, 3e7f}},
    };
    for (const Case& c : cases) {
        TQ2Model model;
        // Buffer 1 holds the start pose A and buffer 0 the end pose B, so Interpolate(1, 0, f)
        // runs from A at f = 0 to B at f = 1. In the first case y is 2 + (6 - 2) * 0.5 = 4. The
        // second vertex is zero in both buffers.
        model.FrameBuffers[0] = {c.B, {}};
        model.FrameBuffers[1] = {c.A, {}};
        // The sevens are a marker: a vertex that Interpolate skipped would still read 7 instead of
        // the expected 0.
        model.Vertices.assign(2, TVector3{7, 7, 7});
        model.Interpolate(1, 0, c.Fraction);
        EXPECT_EQ(model.Vertices[0].x, c.Expect.x) << "fraction " << c.Fraction;
        EXPECT_EQ(model.Vertices[0].y, c.Expect.y) << "fraction " << c.Fraction;
        EXPECT_EQ(model.Vertices[0].z, c.Expect.z) << "fraction " << c.Fraction;
        EXPECT_EQ(model.Vertices[1].x, 0.0f);
    }
}

TEST_F(ModelGLTest, CopyFrameFillsOneBufferAndIgnoresFramesPastTheLast) {
    TQ2Model model;
    model.SetModel(WriteModel("m.md2", CountingModel(5)));
    model.SetSkin(WriteSkin("s.skn", PlainSkin(0)));
    model.Load();
    ASSERT_EQ(model.Vertices.size(), 3u);
    for (const auto& v : model.Vertices)
        EXPECT_TRUE(v.x == 0 && v.y == 0 && v.z == 0);

    // Frame 4 is the last of five, so this is the highest index that copies. The loop below starts
    // at 5, the first one past it, and the value 5 left by this copy shows that nothing was
    // overwritten.
    model.CopyFrame(1, 4);
    EXPECT_EQ(model.FrameBuffers[1][2].x, 5.0f);
    EXPECT_EQ(model.FrameBuffers[1][2].y, 2.0f);
    EXPECT_EQ(model.FrameBuffers[0][2].x, 0.0f) << "other buffer untouched";
    EXPECT_EQ(model.Vertices[2].x, 0.0f) << "pose untouched";
    for (int frame : {5, 6, 1000000}) {
        model.CopyFrame(1, frame);
        EXPECT_EQ(model.FrameBuffers[1][2].x, 5.0f) << "frame " << frame;
    }
    model.CopyFrame(2, 0); // no such buffer
    EXPECT_EQ(model.FrameBuffers[1][2].x, 5.0f);
}

TEST_F(ModelGLTest, NameChangesReleaseBothReferences) {
    const std::string m = WriteModel("m.md2", CountingModel(2));
    const std::string s = WriteSkin("s.skn", PlainSkin(0));
    struct Case {
        const char* What;
        // A plain function pointer takes only lambdas without captures, so both file names are
        // passed in as arguments.
        void (*Change)(TQ2Model&, const std::string& m, const std::string& s);
        bool Kept;
    } cases[] = {
        {"same model name",
         [](TQ2Model& q, const std::string& mm, const std::string&) { q.SetModel(mm); }, true},
        {"same skin name",
         [](TQ2Model& q, const std::string&, const std::string& ss) { q.SetSkin(ss); }, true},
        {"model name in other case",
         [](TQ2Model& q, const std::string& mm, const std::string&) {
             // Swaps the last three characters, md2, for MD2. Names are compared with case, so
             // this counts as a new name and releases the skin along with the model.
             q.SetModel(mm.substr(0, mm.size() - 3) + "MD2");
         },
         false},
        {"new skin name",
         [](TQ2Model& q, const std::string&, const std::string&) { q.SetSkin("other.skn"); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TQ2Model q;
        q.SetModel(m);
        q.SetSkin(s);
        q.Load();
        // Kept only to compare addresses. Once a name change has released the model this pointer
        // may dangle, so it must not be dereferenced.
        TModelInstance* model = q.Model;
        c.Change(q, m, s);
        EXPECT_EQ(q.Model != nullptr, c.Kept);
        EXPECT_EQ(q.Skin != nullptr, c.Kept);
        EXPECT_EQ(ModelManager->List.empty(), !c.Kept) << "the cache frees a released model";
        if (c.Kept) {
            EXPECT_EQ(q.Model, model);
        }
    }
}

TEST_F(ModelGLTest, FailedLoadHoldsOnlyWhatItAcquired) {
    const std::string m = WriteModel("m.md2", CountingModel(2));
    const std::string s = WriteSkin("s.skn", PlainSkin(0));
    // The word "missing" in the path is what the check on the exception's text looks for, so the
    // message has to name the file that could not be loaded.
    const std::string missing = (Dir.Path() / "missing").string();
    struct Case {
        std::string Model, Skin;
        // With the model missing, the skin is still held after the failure; with the skin missing,
        // neither is.
        bool SkinHeld;
    } cases[] = {{missing + ".md2", s, true}, {m, missing + ".skn", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Model + " " + c.Skin);
        TQ2Model q;
        q.SetModel(c.Model);
        q.SetSkin(c.Skin);
        try {
            q.Load();
            ADD_FAILURE() << "Load succeeded";
        } catch (const platform::Exception& e) {
            EXPECT_NE(std::string(e.what()).find("missing"), std::string::npos) << e.what();
        }
        EXPECT_EQ(q.Model, nullptr);
        EXPECT_EQ(q.Skin != nullptr, c.SkinHeld);
        EXPECT_TRUE(q.Vertices.empty()) << "buffers not sized";
        q.Draw(0); // draws nothing, does not crash
        // Gives back the skin that the first case still holds; the texture list can only be empty
        // after that.
        q.FreeResources();
        EXPECT_TRUE(TextureManager->List.empty());
    }
}

TEST_F(ModelGLTest, SecondLoadGivesBackTheFirstReferences) {
    TQ2Model q;
    q.SetModel(WriteModel("m.md2", CountingModel(2)));
    q.SetSkin(WriteSkin("s.skn", PlainSkin(0)));
    q.Load();
    q.Load();
    // A count of 2 would mean the second Load added a reference without returning the first, and a
    // single release would then leave the entry in the cache.
    EXPECT_EQ(q.Model->RefCount, 1);
    EXPECT_EQ(q.Skin->RefCount, 1);
}

// The textured pass in a real context, looking down z with x, y in pixels.
class ModelDrawTest : public ModelGLTest {
protected:
    void SetUp() override {
        ModelGLTest::SetUp();
        UsePixelView();
    }
    // A square over x, y 4..40 of two clockwise triangles showing a whole 6 x 6 skin of four
    // colour quarters, and a counter-clockwise triangle at x, y 44..60.
    static TMD2Description QuartersModel(int frames) {
        // Each triangle lists its corners, then their skin coordinates. Skin rows run downwards
        // while window y runs upwards, so the corner at (4, 40) gets (0, 0) and the one at (4, 4)
        // gets (0, 6).
        return FixedModel(frames,
                          {{{{4, 4, 9}, {4, 40, 9}, {40, 4, 9}}, {{0, 6}, {0, 0}, {6, 6}}},
                           {{{4, 40, 9}, {40, 40, 9}, {40, 4, 9}}, {{0, 0}, {6, 0}, {6, 6}}},
                           {{{44, 44, 9}, {60, 44, 9}, {60, 60, 9}}, {{6, 6}, {6, 0}, {0, 0}}}},
                          6, 6);
    }
    static std::vector<std::uint8_t> QuartersSkin() {
        return SkinBytes(6, 6, [](int x, int y) -> std::uint32_t {
            if (y < 3) return x < 3 ? 0xFF0000 : 0x00FF00;
            return x < 3 ? 0x0000FF : 0xFFFF00;
        });
    }
    void LoadQuarters(TQ2Model& q, int frames) {
        q.SetModel(WriteModel("q.md2", QuartersModel(frames)));
        q.SetSkin(WriteSkin("q.skn", QuartersSkin()));
        q.Load();
        // Load leaves every vertex at zero, so without these two calls all triangles would
        // collapse to a point. Blending buffer 0 with itself gives frame 0 unchanged.
        q.CopyFrame(0, 0);
        q.Interpolate(0, 0, 0);
    }
    // Both passes of frame 0 on a cleared screen, and what they drew.
    std::vector<std::uint8_t> DrawBothPasses(const TQ2Model& q) {
        glClear(GL_COLOR_BUFFER_BIT);
        // Draw has to come first: it leaves the current texture coordinate that tints the shadow,
        // so repeated calls start the shadow pass from the same state.
        q.Draw(0);
        q.DrawShadow(0);
        return ReadPixels();
    }
};

TEST_F(ModelDrawTest, TexturedPassShowsTheSkinOnClockwiseTriangles) {
    TQ2Model q;
    LoadQuarters(q, 3);
    q.Draw(2);
    // The square spreads 6 skin pixels over 36 window pixels. Window x 13 falls near skin column
    // 1.5 and x 31 near 4.5, well away from the colour change at 3, so filtering cannot mix two
    // quarters.
    EXPECT_EQ(RGB(ReadPixel(13, 31)), 0xFF0000u) << "skin's top-left quarter at the top left";
    EXPECT_EQ(RGB(ReadPixel(31, 31)), 0x00FF00u);
    EXPECT_EQ(RGB(ReadPixel(13, 13)), 0x0000FFu);
    EXPECT_EQ(RGB(ReadPixel(31, 13)), 0xFFFF00u);
    EXPECT_EQ(RGB(ReadPixel(56, 48)), 0x000000u) << "counter-clockwise triangle culled";
    EXPECT_EQ(RGB(ReadPixel(2, 2)), 0x000000u);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0] + colour[1] + colour[2], 3.0f) << "colour left white";
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    // The last corner sent is corner 0 of the last triangle, skin pixel (6, 6): the next shadow
    // pass is tinted by the texel there.
    GLfloat st[4];
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, st);
    // Skin coordinate 6 in a texture 8 wide: 6/8 = 0.75.
    EXPECT_EQ(st[0], 0.75f);
    EXPECT_EQ(st[1], 0.75f);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ModelDrawTest, FrameAtOrPastTheCountDrawsNothing) {
    TQ2Model q;
    LoadQuarters(q, 3);
    // Frame 3 is the first past the end. At 1 << 30, a byte offset computed in 32 bits would
    // overflow and could pass for a valid one.
    for (int frame : {3, 4, 1 << 30}) {
        q.Draw(frame);
        q.DrawShadow(frame);
    }
    const auto px = ReadPixels();
    for (std::size_t i = 0; i < px.size(); i += 4)
        ASSERT_TRUE(px[i] == 0 && px[i + 1] == 0 && px[i + 2] == 0) << "pixel " << i / 4;
}

TEST_F(ModelDrawTest, ShadowPassShowsCounterClockwiseTrianglesInBlue) {
    TQ2Model q;
    LoadQuarters(q, 1);
    // With texturing off, no texel tints the shadow and its own blue can be read: 0.8 * 255 = 204.
    glDisable(GL_TEXTURE_2D);
    q.DrawShadow(0);
    const std::uint32_t shadow = RGB(ReadPixel(56, 48));
    EXPECT_EQ(shadow >> 8, 0u);
    EXPECT_NEAR(static_cast<int>(shadow & 0xFF), 204, 1);
    EXPECT_EQ(RGB(ReadPixel(13, 31)), 0x000000u) << "clockwise triangles culled";
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "texturing state untouched";
}

// A model or skin file rewritten, replaced or cut off while it is loaded: what is drawn stays
// as it was and nothing crashes, because nothing reads a file once its load is over.
TEST_F(ModelDrawTest, FilesChangedAfterTheLoadChangeNothingDrawn) {
    // Other content, with more of everything: the model's triangles turned round (at the same
    // place in the file, so reading them shows) and more triangles and vertices after them; a
    // larger skin in other colours.
    TMD2Description turned = QuartersModel(1);
    for (TMD2Triangle& t : turned.Triangles) {
        // Swapping corners 0 and 2 reverses the winding, and swapping the coordinates with them
        // keeps each corner on its skin point. If the changed file were read, the square would be
        // culled.
        std::swap(t.Vertex[0], t.Vertex[2]);
        std::swap(t.TexCoord[0], t.TexCoord[2]);
    }
    for (int extra = 0; extra < 40; ++extra) {
        // Taken before the three vertices are appended, so it is the index of the first of them.
        const auto first = static_cast<std::int16_t>(turned.Frames[0].Vertices.size());
        turned.Triangles.push_back(
            {{first, std::int16_t(first + 1), std::int16_t(first + 2)}, {0, 1, 2}});
        for (std::uint8_t k = 0; k < 3; ++k)
            turned.Frames[0].Vertices.push_back({std::uint8_t(k * 20), 60, 9, 0});
    }
    const std::vector<std::uint8_t> otherModel = WriteMD2(turned);
    const std::vector<std::uint8_t> otherSkin =
        SkinBytes(16, 16, [](int, int) { return 0xFFFFFFu; });

    using Change = std::function<void(const std::string& path, const std::vector<std::uint8_t>&)>;
    const Change rewritten = [this](const std::string& path, const auto& bytes) {
        Dir.Write(std::filesystem::path(path).filename().string(), bytes); // same file, in place
    };
    const Change replaced = [this](const std::string& path, const auto& bytes) {
        // The path now names a different file, whereas the rewrite above alters the very file that
        // an open handle or mapping would still see.
        std::filesystem::rename(Dir.Write("new", bytes), path);
    };
    const Change truncated = [](const std::string& path, const auto&) {
        std::filesystem::resize_file(path, 0);
    };
    struct Case {
        const char* What;
        bool Model; // the model's file, else the skin's
        Change Apply;
    } cases[] = {
        {"model rewritten", true, rewritten},      {"model replaced", true, replaced},
        {"model truncated to 0", true, truncated}, {"skin rewritten", false, rewritten},
        {"skin replaced", false, replaced},        {"skin truncated to 0", false, truncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TQ2Model q;
        // Writes the original files again, so a change made by one case does not carry into the
        // next.
        LoadQuarters(q, 1);
        const std::vector<std::uint8_t> before = DrawBothPasses(q);
        // Guards the comparison below: two blank screens would also be equal.
        ASSERT_EQ(RGB(ReadPixel(13, 31)), 0xFF0000u) << "the fixture draws";
        c.Apply(c.Model ? q.ModelName : q.SkinName, c.Model ? otherModel : otherSkin);
        EXPECT_TRUE(DrawBothPasses(q) == before) << "the drawing changed";
    }
}

TEST_F(ModelDrawTest, UnloadedModelDrawsNothing) {
    TQ2Model q;
    // With no names set and Load never called, there is no model, skin or sized buffer behind
    // these three calls.
    q.Draw(0);
    q.DrawShadow(0);
    q.CopyFrame(0, 0);
    EXPECT_EQ(RGB(ReadPixel(13, 31)), 0x000000u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
