// velkor-tool uv MODEL -o LAYOUT.png [--skin SKIN | --no-skin]
//
// The texture-coordinate layout of a model, as a template to paint a skin on: every triangle's
// edges in skin space, one pixel wide, at the size the model's header gives its skin (its skin
// width x height, at most 4096 a side), over the skin render would draw it with (MODEL is what
// render takes: a model file, or a player folder or DIR/SKIN for its tris.md2; --skin SKIN of
// its folder in its place), scaled to that size when the picture's own differs. Without a skin
// (none found, or --no-skin) the lines stand on a transparent background, written as an RGBA PNG;
// over a skin the PNG is RGB.
//
// Edges are drawn in UvEdgeColour; a seam edge, one whose two vertices the model's triangles map
// to texture coordinates in more than one way (where the skin is cut, each side painted apart),
// in UvSeamColour, over the others. A texture coordinate is a skin pixel's corner: coordinate s
// is drawn in pixel column s, the right edge (s = width) in the last column; coordinates beyond
// the skin are clipped. Drawn in software: no display and no GL.
//
// The file is replaced whole (SavePNG), and its path printed on stdout. Exit status 0, 1 when
// the model or the skin fails to load or the picture cannot be written, 2 for a bad command
// line (OUT not .png, or in a folder that is not there).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// 0xRRGGBB of the layout's lines.
inline constexpr std::uint32_t UvEdgeColour = 0xFFFF00; // yellow
inline constexpr std::uint32_t UvSeamColour = 0xFF00FF; // magenta

// Args: the words after "uv". Usage errors print the usage and return 2; failures raise the
// loader's or the writer's exception.
int UvCommand(const std::vector<std::string>& Args);
