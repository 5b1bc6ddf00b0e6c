// TNameTag: a player's name tag, its text rasterised in the canvas font of Bitmap into a small
// texture and drawn as one quad, beside the overlays' text (gl/text_line.h). The scene (app/
// scene.h) draws each player's tag above it, turned to face the eye.
//
// Contract:
// - Owns Bitmap and the tag texture Texture, which goes with the tag (under the rule of
//   gl/texture.h: only while the context it was made in is current). Making a tag needs no GL
//   context; Prepare and SetName do.
// - Use: the canvas font of Bitmap (Bitmap.Canvas().SetFont), Prepare, SetName; then Draw at
//   every frame.
// Main thread only.
#pragma once

#include "gl/texture.h"
#include "platform/bitmap.h"

#include <string>

class TNameTag {
public:
    TNameTag(); // a 24-bit bitmap, no name, no texture

    // Generates the texture name when none is (SetName does it too). Needs a current GL context.
    void Prepare();
    // Sets the name and rebuilds the tag texture (nothing when the name is unchanged). A name
    // too wide for the largest texture shows the longest beginning of it that fits; Name itself
    // keeps the whole text. Alpha is 0.5 afterwards. Needs a current GL context.
    void SetName(const std::string& s);
    // The tag quad in the plane y = 0, centred on the origin, 2 Width x 2 Height, facing -y.
    // Sets no colour, blending or texturing state. Nothing when Name is empty.
    void Draw() const;

    std::string Name;            // tag text; empty: no tag
    platform::TBitmap Bitmap;    // 24 bits per pixel; the owner sets its canvas font
    TGLTexture Texture;          // the tag; made by Prepare or the first SetName
    float U = 0, V = 0;          // fractions of the tag texture the tag fills
    float Width = 0, Height = 0; // half extents of the tag quad, world units
    float Alpha = 0;             // opacity the owner draws the tag at; 0.5 after SetName
};
