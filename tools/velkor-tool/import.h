// velkor-tool import MODEL.glb|MODEL.gltf -o FOLDER/ [--player] [--fps N] [--scale METRES]
//                    [--palette PCX] [--no-dither] [--force]
//
// Makes a player folder the game accepts from a glTF 2.0 asset (models/gltf_import.h: what is
// read, how it is sampled into frames, how frames are named, the bounds on what a file may
// ask for):
// - FOLDER/tris.md2, the body: every mesh node but those named weapon or w_NAME; its skin
//   FOLDER/skin.pcx and that skin's 32 x 32 menu icon FOLDER/skin_i.pcx, drawn from the first
//   frame by the drawing program (velkor-tool-render thumbnail, drawing_program.h); an icon
//   that cannot be drawn (no GL) is a warning, the rest is still written;
// - FOLDER/weapon.md2 and FOLDER/weapon.pcx from the nodes (or meshes) named weapon, and
//   FOLDER/w_NAME.md2 and FOLDER/w_NAME.pcx from those named w_NAME;
// - the MD2 header names the skin players/FOLDER'S NAME/skin.pcx (the weapon's
//   .../weapon.pcx, ...).
// Skins are the base colour textures (PNG or JPEG, read by the program's picture loaders)
// quantised to the 256 colours of one palette, by Floyd-Steinberg error diffusion (--no-dither:
// each pixel to its nearest colour); a model without a texture gets a 64 x 64 skin of its
// material's grey. A texture larger than the game's software renderer draws (640 x 480) is
// resized to fit (nearest pixels, the proportions kept), with a warning. The palette: --palette
// PCX's (an 8-bit PCX); else that of the first 8-bit PCX already in FOLDER, by name; else the
// program's own (SkinPalette below): 16 greys and 15 hue ramps of 16 shades.
//
// --player: the twenty animations in the game's ranges (198 frames); --fps: frames a second
// without --player (1 to 1000, default 10, the game's rate); --scale: metres a model unit (above
// 0, at most 1000; default 1/32, the exporter's). Each file is written whole before it gets its
// name (TStagedFile); nothing in FOLDER is replaced without --force: when any output file exists
// the import refuses before writing anything ("FILE exists (use --force)"). FOLDER is made
// when it is not there (its parent must be). Every path written is printed on stdout, warnings
// on stderr as "warning: ...". Exit status 0; 1 when the asset is refused (one message naming
// the file and what is wrong; nothing written); 2 for a bad command line.
#pragma once

#include "platform/bitmap.h"

#include <string>
#include <vector>

// Args: the words after "import".
int ImportCommand(const std::vector<std::string>& Args);

// The program's own palette: entries 0-15 greys from black to white, then 15 ramps of 16
// shades (dark to light) of the hues 0, 24, ..., 336 degrees.
void SkinPalette(std::array<platform::TPaletteEntry, 256>& Out);

// Picture (any format) as an 8-bit bitmap of Palette's 256 colours; Dither: Floyd-Steinberg.
platform::TBitmap Quantise(const platform::TBitmap& Picture,
                           const std::array<platform::TPaletteEntry, 256>& Palette, bool Dither);
