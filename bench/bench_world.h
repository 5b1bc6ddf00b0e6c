// The offscreen context, caches and GL state the program sets up before its roster, for the
// benchmarks that draw: a 640 x 480 picture, the fog's far plane and colour, the fixed state.
// Made once per benchmark program (a function-local static); the caches are freed before the
// context goes.
#pragma once

#include "app/scene.h"
#include "gl/gl_binding.h"
#include "gl/gl_setup.h"
#include "models/file_formats.h"
#include "models/shared_caches.h"
#include "platform/offscreen_gl.h"

struct World {
    TSharedCaches Caches;
    World() : Context(640, 480) {
        RegisterFileFormats();
        ZFar = 500.0;
        ResizeViewport(640, 480);
        glClearColor(0, 0, 0.5f, 0);
        SetFixedGLState();
    }
    platform::TOffscreenGL Context;
};
