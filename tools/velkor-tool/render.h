// velkor-tool render PLAYER -o OUT.png [--size WxH] [--frame N | --anim NAME] [--skin SKIN] [--fit]
//
// Draws one player (body, weapon and shadow) as the demo draws the selected player of its ring,
// seen from the demo's camera behind it, into an offscreen GL context (EGL, no X server), and
// writes the picture as a PNG. PLAYER is what the demo's command line takes (DIR, DIR/SKIN,
// inside an archive too; an .md2 file stands for its folder). --frame shows model frame N
// (default 0), --anim the first frame of an animation by name (stand, run, ..., death3);
// --skin picks another body skin; --size is the picture's size in pixels (default 256x256, at
// most 4096 on a side); --fit scales the view so that the player and its shadow fill the picture
// (for thumbnails). Nothing of the demo's overlay (status line, radar, name tag) is drawn.
//
// Deterministic: the same input gives the same bytes. OUT is replaced atomically: the picture is
// written beside it under a temporary name and renamed over it, so readers never see half a file.
// Exit status 0, 1 when a file fails to load or OUT cannot be written, 2 for a bad command line.
#pragma once

#include <string>
#include <vector>

// Args: the words after "render". Usage errors print the usage and return 2; load failures
// raise the loader's exception.
int RenderCommand(const std::vector<std::string>& Args);
