/*
 * Turns OpenGL's projection and model-view matrices into six planes and tests bounding spheres
 * against them. ExtractFrustum multiplies the matrices, FormPlane combines rows of the product
 * into a plane and NormalizePlane scales it in place. SphereInFrustum reads what the last
 * extraction left, so extract again after the camera moves and before testing.
 */
#include "gl/frustum.h"

#include "gl/gl_binding.h"

#include <cmath>

std::array<TPlane, 6> FrustumPlanes{};

namespace {

using Row = std::array<float, 4>;

// Row 4 plus Sign times Other, each component rounded to single, then normalised.
void FormPlane(int Index, const Row& W, const Row& Other, float Sign) {
    FrustumPlanes[Index] = TPlane{W[0] + Sign * Other[0], W[1] + Sign * Other[1],
                                  W[2] + Sign * Other[2], W[3] + Sign * Other[3]};
    NormalizePlane(Index);
}

} // namespace

void ExtractFrustum() {
    float p[16], m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    ExtractFrustum(p, m);
}

void ExtractFrustum(const float P[16], const float M[16]) {
    float clip[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const long double sum = static_cast<long double>(M[4 * i + 0]) * P[j] +
                                    static_cast<long double>(M[4 * i + 1]) * P[4 + j] +
                                    static_cast<long double>(M[4 * i + 2]) * P[8 + j] +
                                    static_cast<long double>(M[4 * i + 3]) * P[12 + j];
            clip[4 * i + j] = static_cast<float>(sum);
        }
    // The product is column-major, so a row is every fourth element. A point is inside when clip
    // x, y and z lie between -w and w: w - x > 0 gives the right plane, w + x > 0 the left.
    const Row r1{clip[0], clip[4], clip[8], clip[12]};
    const Row r2{clip[1], clip[5], clip[9], clip[13]};
    const Row r3{clip[2], clip[6], clip[10], clip[14]};
    const Row r4{clip[3], clip[7], clip[11], clip[15]};
    FormPlane(fpRight, r4, r1, -1);
    FormPlane(fpLeft, r4, r1, +1);
    FormPlane(fpBottom, r4, r2, +1);
    FormPlane(fpTop, r4, r2, -1);
    FormPlane(fpFar, r4, r3, -1);
    FormPlane(fpNear, r4, r3, +1);
}

void NormalizePlane(int Index) {
    TPlane& p = FrustumPlanes[Index];
    const long double a = p.a, b = p.b, c = p.c;
    // Only the normal sets the length, but d is scaled with it: (0, 0, -2, 10) has length 2 and
    // becomes (0, 0, -1, 5), which gives the distance 2 at z = 3.
    const long double length = std::sqrt(a * a + b * b + c * c);
    const float scale = static_cast<float>(1.0L / length);
    p.a *= scale;
    p.b *= scale;
    p.c *= scale;
    p.d *= scale;
}

bool SphereInFrustum(float X, float Y, float Z, float Radius) {
    const auto distance = [&](int i) {
        const TPlane& p = FrustumPlanes[i];
        return static_cast<long double>(p.a) * X + static_cast<long double>(p.b) * Y +
               static_cast<long double>(p.c) * Z + p.d;
    };
    // Written as "not greater", so that a NaN plane (from a degenerate matrix) culls too.
    if (!(distance(fpNear) > 0)) return false;
    if (!(distance(fpFar) > 0)) return false;
    // With Radius 5, a centre 3 outside a side plane gives -3 > -5 and passes; one exactly 5
    // outside fails.
    for (int i : {fpRight, fpLeft, fpTop, fpBottom})
        if (!(distance(i) > -static_cast<long double>(Radius))) return false;
    return true;
}
