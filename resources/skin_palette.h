// Skins in a palette: the program's own 256 colours, and any picture quantised to a palette
// (nearest colours, or Floyd-Steinberg error diffusion), for the 8-bit PCX skins the game reads.
// Pure functions of their arguments; any thread.
#pragma once

#include "platform/bitmap.h"

#include <array>

namespace resources {

using TPalette = std::array<platform::TPaletteEntry, 256>;

// The program's own palette: entries 0-15 greys from black to white, then 15 ramps of 16
// shades (dark to light, the lightest towards white) of the hues 0, 24, ..., 336 degrees.
void SkinPalette(TPalette& Out);

// Picture (any pixel format) as an 8-bit bitmap of Palette's 256 colours, each pixel the
// nearest colour (squared distance in RGB, the first of equals) of its colour plus, with
// Dither, the error diffused from its neighbours (Floyd-Steinberg, left to right). A picture
// of Palette's colours alone comes out with the same colours either way.
platform::TBitmap Quantise(const platform::TBitmap& Picture, const TPalette& Palette, bool Dither);

} // namespace resources
