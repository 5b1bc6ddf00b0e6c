#include "gl/gl_binding.h"

#include <cfenv>
#include <cmath>

void GLPerspective(double FovY, double Aspect, double ZNear, double ZFar) {
    // The tangent in extended precision, each bound rounded to double.
    const double top =
        static_cast<double>(ZNear * std::tan(static_cast<long double>(FovY) *
                                             3.14159265358979323846264338327950288L / 360.0L));
    const double bottom = -top;
    const double left = bottom * Aspect;
    const double right = top * Aspect;
    glFrustum(left, right, bottom, top, ZNear, ZFar);
}

void MaskFloatingPointExceptions() {
    // The default floating-point environment of Linux already masks every exception; setting it
    // explicitly keeps that true whatever a library changed before us, and round to nearest.
    std::fesetenv(FE_DFL_ENV);
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_TONEAREST);
}
