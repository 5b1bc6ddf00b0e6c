// The display mode: a temporary full-screen mode for the program's main window, restored at the
// end. A request made before the main window exists is applied when the window is made. The
// desktop's own mode comes back when the window leaves full screen, when it is destroyed, and
// when SDL shuts down (also after SIGTERM, which SDL turns into a quit event).
#pragma once

struct SDL_Window;

namespace platform {

// 0 on success, -1 when the mode cannot be set (the program then runs in the current mode).
int ChangeDisplayMode(int Width, int Height, int BitsPerPixel);
int RestoreDisplayMode();
// Applies a pending request to a window just made (called by the form).
void ApplyDisplayMode(SDL_Window* Window);

} // namespace platform
