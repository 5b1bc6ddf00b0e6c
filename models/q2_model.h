// TQ2Model: one MD2 model bound to one skin picture for one user (a player's body or weapon).
//
// Contract:
// - Holds one reference on the shared decoded model (TModelInstance, from ModelManager) and one
//   on the shared skin texture (TTextureInstance, from TextureManager) between Load and
//   FreeResources (or the destructor); both or neither, except after a Load whose model failed
//   after its skin was acquired (the skin is then held until FreeResources).
// - Owns what is particular to its user: two frame buffers (the frame blended from and the frame
//   blended to; which is which is the caller's business), the blended pose Vertices that both
//   drawing passes send, and the skin's texture coordinates scaled to this skin's texture, once
//   per stored record (TexCoords) and once per corner of the model (CornerTexCoords, for the
//   indexed textured pass).
// - Vertices are model units, z up. Texture coordinates are fractions of the power-of-two skin
//   texture: a stored coordinate in skin pixels times ScaleU / skin width (ScaleV / skin height).
// - Frame numbers at or past the model's frame count make CopyFrame, Draw and DrawShadow do
//   nothing; so does calling them with no model held. Load, Draw and DrawShadow need a current
//   GL context; CopyFrame and Interpolate touch no GL state. Main thread only.
#pragma once

#include "models/md2.h"
#include "resources/gl_textures.h"

#include <cstdint>
#include <string>
#include <vector>

// The texel a shadow is tinted by. The shadow pass sends no texture coordinates and leaves
// texturing as it finds it (on, in the scene), so each shadow is drawn in colour (0, 0, 0.8)
// modulated by one texel: that of Texture at Coord. A textured pass records here what it leaves
// bound and current (its skin, its last corner's coordinate), so the shadow of the next player
// drawn is tinted by the weapon or body drawn last; the first shadow of a run is tinted by what
// was bound before it (BoundShadowTint).
struct TShadowTint {
    std::uint32_t Texture = 0; // GL texture name; 0 is the default texture, which has no texels
    TTexCoord Coord{};
};

// The texture bound and the texture coordinate current now, read back from GL: in the demo's
// frame, the last name tag of the frame before (or the tag a rename has just made) at the
// coordinate of the last tag corner drawn. Needs a current GL context.
TShadowTint BoundShadowTint();

// The GL state of the shadow pass: Tint's texture bound and its coordinate current, colour
// (0, 0, 0.8); texturing and the matrices are left as they are.
void SetShadowPassState(const TShadowTint& Tint);
// The GL state of the textured pass: texturing on, Skin bound, colour white.
void SetTexturedPassState(std::uint32_t Skin);

class TQ2Model {
public:
    TQ2Model() = default;
    // Gives back both references (FreeResources).
    virtual ~TQ2Model();
    TQ2Model(const TQ2Model&) = delete;
    TQ2Model& operator=(const TQ2Model&) = delete;

    // Store the file name of the model or the skin. A name that differs from the current one
    // (exact, case-sensitive comparison) first releases both references; nothing is loaded.
    void SetModel(const std::string& name);
    void SetSkin(const std::string& name);

    // Acquires the skin, then the model, and sizes the buffers (zero-filled: the pose collapses
    // to the origin until the first CopyFrame and Interpolate). Passes on the caches'
    // exceptions unchanged. A second Load first gives back what the first one acquired.
    void Load();
    // Holds ModelFile with SkinFile in place of what it held: both are acquired before the
    // references held are given back, so that a file held already is not loaded again, and a
    // failure (the caches' exception, passed on) leaves the model as it was. The buffers are
    // then sized and zero-filled as by Load; the caller poses the model again.
    void Replace(const std::string& ModelFile, const std::string& SkinFile);
    // Copies decoded frame `frame` into FrameBuffers[buffer] (buffer 0 or 1); nothing else.
    void CopyFrame(int buffer, int frame);
    // Vertices[i] := A + (B - A) x fraction, A from FrameBuffers[from], B from FrameBuffers[to],
    // evaluated in double and rounded once: fraction 0 gives A exactly, 1 gives B exactly.
    void Interpolate(int from, int to, float fraction);
    // Releases the skin, then the model, and empties TexCoords; FrameBuffers and Vertices keep
    // their size and contents.
    void FreeResources();

    // Textured pass: texturing enabled, the skin bound, colour white; every triangle, in stored
    // order, sent as separate triangles in the reverse of its stored corner order (2, 1, 0), each
    // corner with its texture coordinate. Sent in one glDrawElements over the model's corners
    // (TModelInstance::Corners, each distinct vertex and texture-coordinate pair once, so the
    // rasteriser transforms each once), the pose gathered at the corners, through client arrays
    // (disabled again afterwards). Leaves texturing enabled, the colour white and the current
    // texture coordinate at the last corner's; Tint records the skin once it is bound and the
    // coordinate once it is set, that is what the pass leaves for the next shadow.
    void Draw(int frame, TShadowTint& Tint) const;
    void Draw(int frame) const;
    // Shadow pass: colour (0, 0, 0.8); every triangle with its corners in stored order (0, 1, 2),
    // no texture coordinates and no change to the texturing state, so the shadow is tinted by
    // the texel of the texture bound last at the current texture coordinate (see TShadowTint;
    // the caller binds it). Sent in one glDrawElements of the triangles' vertex indices straight
    // on Vertices. The caller sets the flattening matrix.
    void DrawShadow(int frame) const;

    // Frames of the held model, 0 when none is held.
    int FrameCount() const;
    // Triangles of the held model (each pass sends them all), 0 when none is held.
    int TriangleCount() const;

    std::string ModelName;
    std::string SkinName;
    TCacheRef<TModelInstance> Model;  // held reference or null
    TCacheRef<TTextureInstance> Skin; // held reference or null
    std::vector<TVector3> FrameBuffers[2];
    std::vector<TVector3> Vertices;         // the blended pose
    std::vector<TTexCoord> TexCoords;       // one per stored texture-coordinate record, scaled
    std::vector<TTexCoord> CornerTexCoords; // one per corner of the model (Corners), scaled

private:
    // Sizes the buffers for the held model and scales its texture coordinates to the held skin.
    void Adopt();
};
