/*
 * Hands the context work for a form's window to SDL. The format attributes are SDL's own global
 * state, which it reads when a window is created, so they affect windows made afterwards.
 */
#include "platform/gl_window.h"

#include "platform/app.h"

#include <SDL.h>

namespace platform {

// From 24 bits up each colour gets 8 bits, but alpha only from 32: 24 gives 8/8/8 without alpha.
void SetGLPixelFormat(int ColorBits, int StencilBits, int DepthBits) {
    const bool deep = ColorBits >= 24;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, deep ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, deep ? 8 : 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, deep ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, ColorBits >= 32 ? 8 : 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, StencilBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, DepthBits);
}

void* CreateGLContext(TForm& Form) {
    SDL_Window* window = Form.Handle();
    if (!window) return nullptr;
    return SDL_GL_CreateContext(window);
}

void MakeGLCurrent(TForm& Form, void* Context) {
    // A form without an allocated handle is skipped silently.
    if (Form.HandleAllocated())
        SDL_GL_MakeCurrent(Form.Handle(), static_cast<SDL_GLContext>(Context));
}

void ReleaseGLCurrent(TForm& Form) {
    // A null context detaches the current one without destroying it.
    if (Form.HandleAllocated()) SDL_GL_MakeCurrent(Form.Handle(), nullptr);
}

void DeleteGLContext(void* Context) {
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(Context));
}

void SwapGLWindow(TForm& Form) {
    if (Form.HandleAllocated()) SDL_GL_SwapWindow(Form.Handle());
}

} // namespace platform
