// View-volume planes taken from a real GL context's matrices, and the sphere test against them.
#include "gl/frustum.h"
#include "gl/gl_binding.h"
#include "gl/gl_setup.h"
#include "support/test_support.h"

#include <cmath>

namespace {

class FrustumTest : public testing_support::GLTest {
protected:
    // The projection the program runs with: 45 degrees, 640 x 480, near 1, far 500.
    void LoadProgramProjection() {
        FieldOfView = 45;
        ZNear = 1;
        ZFar = 500;
        ResizeViewport(640, 480);
        SetPerspective();
        ExtractFrustum();
    }
};

TEST_F(FrustumTest, PlanesOfTheProgramsProjection) {
    LoadProgramProjection();
    struct Case {
        int index;
        TPlane want;
        double dTolerance;
    };
    const Case cases[] = {
        {fpRight, {-0.87537f, 0, -0.48345f, 0}, 1e-5},
        {fpLeft, {0.87537f, 0, -0.48345f, 0}, 1e-5},
        {fpTop, {0, -0.92388f, -0.38268f, 0}, 1e-5},
        {fpBottom, {0, 0.92388f, -0.38268f, 0}, 1e-5},
        {fpNear, {0, 0, -1, -1}, 1e-4},
        {fpFar, {0, 0, 1, 500}, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const TPlane& p = FrustumPlanes[c.index];
        EXPECT_NEAR(p.a, c.want.a, 1e-5);
        EXPECT_NEAR(p.b, c.want.b, 1e-5);
        EXPECT_NEAR(p.c, c.want.c, 1e-5);
        EXPECT_NEAR(p.d, c.want.d, c.dTolerance);
        EXPECT_NEAR(std::hypot(p.a, p.b, p.c), 1.0, 1e-6);
    }
}

TEST_F(FrustumTest, PlanesFollowTheModelViewIntoTheWorldFrame) {
    LoadProgramProjection();
    glTranslatef(0, 0, -200); // the eye 200 units in front of the world origin, along +z
    ExtractFrustum();
    EXPECT_NEAR(FrustumPlanes[fpNear].d, 199, 1e-3);
    EXPECT_TRUE(SphereInFrustum(0, 0, 0, 1));
    EXPECT_TRUE(SphereInFrustum(0, 0, 198.5f, 1));
    EXPECT_FALSE(SphereInFrustum(0, 0, 199.5f, 100)); // between the eye and the near plane
    EXPECT_FALSE(SphereInFrustum(0, 0, -301, 100));   // beyond the far plane
}

TEST_F(FrustumTest, SphereCases) {
    LoadProgramProjection();
    struct Case {
        float x, y, z, radius;
        bool visible;
    };
    const Case cases[] = {
        {30, 0, -50, 32, true},     // 2.088 outside the right plane, within the radius
        {30, 0, -50, 5, true},      //
        {30, 0, -50, 2, false},     // the radius does not reach back
        {0, 0, -0.5f, 1000, false}, // between the eye and the near plane
        {0, 0, -1, 1000, false},    // exactly on the near plane
        {0, 0, -600, 1000, false},  // beyond the far plane, radius reaching back
        {0, 0, -499, 1, true},      // just inside the far plane
        {0, 0, -10, 0, true},       // on the axis
        {-30, 0, -50, 2, false},    // the left plane, mirrored
        {0, 40, -50, 10, false},    // above the top plane
        {0, -40, -50, 30, true},    // below the bottom plane, within the radius
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z << " r " << c.radius);
        EXPECT_EQ(SphereInFrustum(c.x, c.y, c.z, c.radius), c.visible);
    }
}

TEST(Frustum, ExactlyRadiusOutsideASidePlaneIsCulled) {
    // Identity projection and model-view: the right plane is -x + 1 = 0 (already unit length).
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ExtractFrustum(identity, identity);
    EXPECT_FALSE(SphereInFrustum(1.5f, 0, 0, 0.5f));
    EXPECT_TRUE(SphereInFrustum(1.25f, 0, 0, 0.5f));
}

TEST(Frustum, ZeroPlanesCullEverythingAndADegenerateMatrixDoesNotTrap) {
    FrustumPlanes = {};
    for (float r : {0.0f, 1.0f, 1e6f})
        EXPECT_FALSE(SphereInFrustum(0, 0, 0, r));

    const float zero[16] = {};
    ExtractFrustum(zero, zero);
    EXPECT_FALSE(std::isfinite(FrustumPlanes[fpNear].a));
    EXPECT_FALSE(SphereInFrustum(0, 0, 0, 1));
}

} // namespace
