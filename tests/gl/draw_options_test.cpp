// One player drawn through the drawing entry (DrawPlayer, models/player_drawing.h) with each
// drawing option: each case changes only what its option is for, and with every option the
// shadow pass is still filled and depth-tested, the GL state left as the scene keeps it. A new
// option of TDrawOptions adds its row to the table.
#include "models/player_drawing.h"

#include "gl/gl_binding.h"
#include "models/q2_player.h"
#include "platform/random.h"
#include "support/model_fixtures.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace model_fixtures;

namespace {

// Seen from above (x right, y up, looking down z) on 64 x 64 pixels: the body's triangle A over
// x, y 4..28, clockwise as stored, which only the textured pass shows (in the red skin); its
// triangle B over x 36..60, y 4..28 below the diagonal, counter-clockwise, which only the
// shadow pass shows (blue: the shadow tinted by no texture). Every vertex has normal 0, whose z
// is 0.85. A white occluder, drawn first, nearer than the shadow's plane, covers y 16..28 of
// x 34..62: where it lies, a depth-tested shadow does not show.
class DrawOptions : public ModelGLTest {
protected:
    void SetUp() override {
        ModelGLTest::SetUp();
        platform::SetRandomSource([](int) { return 99; });
        const auto body =
            FixedModel(198,
                       {{{{4, 4, 0}, {4, 28, 0}, {28, 4, 0}}, {{0, 4}, {0, 0}, {4, 4}}},
                        {{{36, 4, 0}, {60, 4, 0}, {60, 28, 0}}, {{0, 0}, {4, 0}, {4, 4}}}},
                       4, 4);
        P = std::make_unique<TQ2Player>();
        P->Body.SetModel(WriteModel("body.md2", body));
        P->Body.SetSkin(WriteSkin("body.skn", PlainSkin(0xFF0000)));
        P->Load();
        P->HoldFrame(0);
    }
    void TearDown() override {
        P.reset();
        platform::SetRandomSource(nullptr);
        ModelGLTest::TearDown();
    }
    // The picture of the player drawn under Options over the occluder, RGBA rows bottom first,
    // from the scene's kept state.
    std::vector<std::uint8_t> Draw(const TDrawOptions& Options, TShadowTint* Left = nullptr) {
        UsePixelView();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glColor3f(1, 1, 1);
        glBegin(GL_QUADS);
        glVertex3f(34, 16, 0);
        glVertex3f(62, 16, 0);
        glVertex3f(62, 28, 0);
        glVertex3f(34, 28, 0);
        glEnd();
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        TShadowTint untinted;
        DrawPlayer(*P, untinted, Options);
        if (Left) *Left = untinted;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return ReadPixels();
    }
    // The GL state the scene keeps, as DrawPlayer found it: polygons filled, depth test, culling
    // and texturing on, blending off.
    static void ExpectTheKeptState() {
        GLint mode[2] = {};
        glGetIntegerv(GL_POLYGON_MODE, mode);
        EXPECT_EQ(mode[0], GL_FILL);
        EXPECT_EQ(mode[1], GL_FILL);
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
    }
    static std::uint32_t At(const std::vector<std::uint8_t>& rgba, int x, int y) {
        const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * 64 + x) * 4];
        return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    }
    std::unique_ptr<TQ2Player> P;
};

TEST_F(DrawOptions, EachOptionChangesOnlyWhatItIsForAndTheShadowStaysFilledAndDepthTested) {
    const std::vector<std::uint8_t> plain = Draw({});
    ASSERT_EQ(At(plain, 10, 10), 0xFF0000u) << "the body's textured pass, filled";
    ASSERT_EQ(At(plain, 56, 10), 0x0000CCu) << "the shadow, filled";

    // The red of the body's pixels under each option; every other pixel as in the plain picture.
    const auto level = [](double shade) {
        return static_cast<std::uint32_t>(std::lround(255 * shade)) << 16;
    };
    const struct {
        const char* Name;
        TDrawOptions Options;
        std::uint32_t Body;
    } cases[] = {
        {"plain", {}, 0xFF0000u},
        {"lit from above", {TModelLight{{0, 0, 1}, 0.4f}}, level(0.4 + 0.6 * 0.850651)},
        {"lit from below: the ambient floor", {TModelLight{{0, 0, -1}, 0.4f}}, level(0.4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<std::uint8_t> drawn = Draw(c.Options);
        long body = 0, others = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                if (At(plain, x, y) == 0xFF0000u) {
                    body += std::abs(static_cast<int>(At(drawn, x, y) >> 16) -
                                     static_cast<int>(c.Body >> 16)) > 1 ||
                            (At(drawn, x, y) & 0xFFFF) != 0;
                } else {
                    others += At(drawn, x, y) != At(plain, x, y);
                }
            }
        EXPECT_EQ(body, 0) << "body pixels not in the option's colour";
        EXPECT_EQ(others, 0) << "pixels outside the body changed";
        // The shadow pass: filled inside its triangle, hidden behind the nearer occluder.
        EXPECT_EQ(At(drawn, 56, 10), 0x0000CCu) << "shadow inside";
        EXPECT_EQ(At(drawn, 58, 22), 0xFFFFFFu) << "shadow behind the occluder";
        ExpectTheKeptState();
        GLboolean depthWrites = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
        EXPECT_TRUE(depthWrites);
    }
}

// Each view and line overlay, on the same player: the body's inside in the view's colour, its
// edges (the known triangle's three sides) in the wireframe's colour where a wireframe is
// drawn, lines along the normals at the vertices, the box's edges; the shadow filled and
// depth-tested as ever, the next shadow's tint as the textured pass leaves it, and the kept
// state as DrawPlayer found it.
TEST_F(DrawOptions, EachViewDrawsTheBodyAsItSaysAndLeavesTheShadowAlone) {
    TShadowTint plainTint;
    const std::vector<std::uint8_t> plain = Draw({}, &plainTint);
    ASSERT_NE(plainTint.Texture, 0u);
    // Whether any pixel of the 2 x 2 block whose lower left is (x, y) has colour rgb: a line on
    // a pixel boundary may be drawn on either side of it.
    const auto near = [](const std::vector<std::uint8_t>& p, int x, int y, std::uint32_t rgb) {
        for (int dy = -1; dy <= 0; ++dy)
            for (int dx = -1; dx <= 0; ++dx)
                if (At(p, x + dx, y + dy) == rgb) return true;
        return false;
    };
    const auto wire = [](TModelView v) {
        return v == TModelView::TexturedWireframe || v == TModelView::Wireframe;
    };
    const auto rgb = [](const float* c) {
        return static_cast<std::uint32_t>(std::lround(255 * c[0])) << 16 |
               static_cast<std::uint32_t>(std::lround(255 * c[1])) << 8 |
               static_cast<std::uint32_t>(std::lround(255 * c[2]));
    };
    // The shaded grey: UntexturedColour under UntexturedLight for normal 0, (-0.525731, 0,
    // 0.850651).
    const double facing =
        -0.525731 * UntexturedLight.Direction.x + 0.850651 * UntexturedLight.Direction.z;
    const auto grey = static_cast<std::uint32_t>(
        std::lround(255 * UntexturedColour[0] *
                    (UntexturedLight.Ambient + (1 - UntexturedLight.Ambient) * facing)));
    const auto viewed = [](TModelView v) {
        TDrawOptions o;
        o.View = v;
        return o;
    };
    TDrawOptions normals, bounds;
    normals.Normals = true;
    bounds.Bounds = true;
    const struct {
        const char* Name;
        TDrawOptions Options;
        std::uint32_t Inside; // at (10, 10), inside triangle A away from its edges
    } cases[] = {
        {"textured with wireframe", viewed(TModelView::TexturedWireframe), 0xFF0000u},
        {"wireframe", viewed(TModelView::Wireframe), 0x000000u},
        {"shaded", viewed(TModelView::Shaded), grey * 0x010101u},
        {"normals", normals, 0xFF0000u},
        {"bounds", bounds, 0xFF0000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TShadowTint tint;
        const std::vector<std::uint8_t> drawn = Draw(c.Options, &tint);
        EXPECT_NEAR(static_cast<int>(At(drawn, 10, 10) >> 16), static_cast<int>(c.Inside >> 16), 1);
        EXPECT_EQ(At(drawn, 10, 10) & 0xFFFF, c.Inside & 0xFFFF);
        // Triangle A's sides: x = 4, y = 4 and x + y = 32, each sampled away from the corners.
        const std::pair<int, int> edges[] = {{4, 16}, {16, 4}, {16, 16}, {10, 22}};
        for (const auto& [x, y] : edges)
            EXPECT_EQ(near(drawn, x, y, rgb(WireframeColour)), wire(c.Options.View))
                << x << ", " << y;
        // The normals lean towards -x: a line 2 units out from the vertex (28, 4) and from the
        // vertex (4, 28).
        EXPECT_EQ(near(drawn, 26, 4, rgb(NormalColour)), c.Options.Normals);
        EXPECT_EQ(near(drawn, 2, 28, rgb(NormalColour)), c.Options.Normals);
        // The box of both triangles, x 4..60, y 4..28: its top side between them, its right side.
        EXPECT_EQ(near(drawn, 32, 28, rgb(BoundsColour)), c.Options.Bounds);
        EXPECT_EQ(near(drawn, 60, 12, rgb(BoundsColour)), c.Options.Bounds);
        // Far from every line: as in the plain picture.
        for (const auto& [x, y] : {std::pair{40, 40}, std::pair{20, 50}, std::pair{50, 60}})
            EXPECT_EQ(At(drawn, x, y), At(plain, x, y));
        EXPECT_EQ(At(drawn, 56, 10), 0x0000CCu) << "shadow inside";
        EXPECT_EQ(At(drawn, 58, 22), 0xFFFFFFu) << "shadow behind the occluder";
        EXPECT_EQ(tint.Texture, plainTint.Texture) << "the next shadow's tint";
        EXPECT_EQ(tint.Coord.s, plainTint.Coord.s);
        EXPECT_EQ(tint.Coord.t, plainTint.Coord.t);
        ExpectTheKeptState();
        EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_LINE));
    }
}

} // namespace
