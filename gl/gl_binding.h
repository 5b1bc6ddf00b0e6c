// The OpenGL binding: the one header through which the program sees OpenGL 1.1 (Mesa's libGL,
// compatibility profile), plus the pieces of its own that every user of OpenGL relies on.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

// Multiplies the current matrix by the perspective frustum of a vertical field of view FovY
// (degrees), an aspect ratio (width / height) and the near and far clipping distances: the same
// frustum as gluPerspective. Does not reset the matrix first.
void GLPerspective(double FovY, double Aspect, double ZNear, double ZFar);

// Masks every floating-point exception for the calling thread and the threads it starts later:
// a division by zero, an overflow or an invalid operation then yields an infinity or a NaN and
// never traps. Called once at program start, before anything else runs.
void MaskFloatingPointExceptions();
