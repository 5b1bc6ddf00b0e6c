#include "platform/display.h"

#include <SDL.h>

namespace platform {

namespace {
struct Request {
    bool Active = false;
    int Width = 0, Height = 0, Bits = 0;
    SDL_Window* Window = nullptr;
};
Request& State() {
    static Request r;
    return r;
}

int Apply(SDL_Window* window) {
    Request& r = State();
    SDL_DisplayMode mode{};
    mode.format = r.Bits >= 24 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_RGB565;
    mode.w = r.Width;
    mode.h = r.Height;
    mode.refresh_rate = 0;
    // Only the exact size will do: a larger mode would stretch the program's fixed-size window
    // over a screen it does not fill, so without it the desktop's own mode stays.
    const int display = SDL_GetWindowDisplayIndex(window);
    SDL_DisplayMode closest{};
    if (display < 0 || !SDL_GetClosestDisplayMode(display, &mode, &closest) ||
        closest.w != r.Width || closest.h != r.Height)
        return -1;
    if (SDL_SetWindowDisplayMode(window, &closest) != 0) return -1;
    return SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0 ? 0 : -1;
}
} // namespace

int ChangeDisplayMode(int Width, int Height, int BitsPerPixel) {
    Request& r = State();
    r.Active = true;
    r.Width = Width;
    r.Height = Height;
    r.Bits = BitsPerPixel;
    return r.Window ? Apply(r.Window) : 0;
}

int RestoreDisplayMode() {
    Request& r = State();
    const bool was = r.Active;
    r.Active = false;
    if (r.Window && was) return SDL_SetWindowFullscreen(r.Window, 0) == 0 ? 0 : -1;
    return 0;
}

void ApplyDisplayMode(SDL_Window* Window) {
    Request& r = State();
    r.Window = Window;
    if (Window && r.Active) Apply(Window);
}

} // namespace platform
