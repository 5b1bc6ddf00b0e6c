// TQ2Model: one MD2 model bound to one skin picture for one user (a player's body or weapon).
//
// Contract:
// - Holds one reference on the shared decoded model (TModelInstance, from ModelManager) and one
//   on the shared skin texture (TTextureInstance, from TextureManager) between Load and
//   FreeResources (or the destructor); both or neither, except after a Load whose model failed
//   after its skin was acquired (the skin is then held until FreeResources), and a model whose
//   SkinName is empty, which holds its model alone and is drawn untextured (see Draw).
// - Owns what is particular to its user: two frame buffers (the frame blended from and the frame
//   blended to; which is which is the caller's business) with the normal numbers of their
//   vertices, the blended pose Vertices that both drawing passes send, and the skin's texture
//   coordinates scaled to this skin's texture, once per stored record (TexCoords) and once per
//   corner of the model (CornerTexCoords, for the indexed textured pass).
// - Vertices are model units, z up. Texture coordinates are fractions of the power-of-two skin
//   texture: a stored coordinate in skin pixels times ScaleU / skin width (ScaleV / skin height).
// - Frame numbers at or past the model's frame count make CopyFrame, Draw and DrawShadow do
//   nothing; so does calling them with no model held. Load, Reacquire, Draw and DrawShadow need a
//   current GL context; CopyFrame and Interpolate touch no GL state. Main thread only.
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

// The one light of a lit textured pass, in the model's own frame: a directional light shining
// from Direction (unit length, pointing towards the light), and the share of light that reaches
// every side, Ambient (0..1). A vertex of unit normal n takes the colour
// Ambient + (1 - Ambient) x max(0, n . Direction) of white, so the side facing the light shows
// its skin as the unlit pass does and the far side Ambient of it, never black.
struct TModelLight {
    TVector3 Direction{0, 0, 1};
    float Ambient = 0.4f;
};

// The GL state of the shadow pass: Tint's texture bound and its coordinate current, colour
// (0, 0, 0.8); texturing and the matrices are left as they are.
void SetShadowPassState(const TShadowTint& Tint);
// The GL state of the textured pass: texturing on, Skin bound, colour white.
void SetTexturedPassState(std::uint32_t Skin);
// The colour of a model drawn without a skin (texturing off), fully lit: a neutral light grey,
// RGB. Such a model is always lit from its normals (UntexturedLight when no light is given), so
// that its form reads where no skin shows it.
inline constexpr float UntexturedColour[3] = {0.75f, 0.75f, 0.75f};
// The light of a model drawn without a skin when no light is given, in the model's frame: from
// behind the viewer of a player seen from behind (the player faces +x), above and to its right,
// towards (-2, -1, 2) / 3, with the scene's ambient floor.
inline constexpr TModelLight UntexturedLight{{-2.0f / 3, -1.0f / 3, 2.0f / 3}, 0.4f};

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

    // Acquires the skin (none when SkinName is empty), then the model, and sizes the buffers
    // (zero-filled: the pose collapses to the origin until the first CopyFrame and
    // Interpolate). Passes on the caches' exceptions unchanged. A second Load first gives back
    // what the first one acquired.
    void Load();
    // Holds ModelFile with SkinFile in place of what it held: both are acquired before the
    // references held are given back, so that a file held already is not loaded again, and a
    // failure (the caches' exception, passed on) leaves the model as it was. The buffers are
    // then sized and zero-filled as by Load; the caller poses the model again.
    void Replace(const std::string& ModelFile, const std::string& SkinFile);
    // Replace with the names held: after the caches have replaced an entry (TManager::Reload),
    // the model takes the new one.
    void Reacquire();
    // Copies decoded frame `frame` into FrameBuffers[buffer] (buffer 0 or 1), and its normal
    // numbers into NormalBuffers[buffer]; nothing else.
    void CopyFrame(int buffer, int frame);
    // Vertices[i] := A + (B - A) x fraction, A from FrameBuffers[from], B from FrameBuffers[to],
    // evaluated in double and rounded once: fraction 0 gives A exactly, 1 gives B exactly. The
    // blend is kept (Blend) for the normals of a lit pass.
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
    // coordinate once it is set, that is what the pass leaves for the next shadow. A model held
    // without a skin is sent the same way without texture coordinates, texturing off, in
    // UntexturedColour lit by Light, or by UntexturedLight without one; texturing is on and the
    // colour white again afterwards, and Tint is left as it was (nothing was bound).
    // With Light, each corner also takes the colour its vertex's normal gives under Light (see
    // TModelLight), through a colour array: the normal is the last Interpolate's blend of the
    // two buffers' table normals, at the same fraction as the positions, made unit length again.
    // The colour is white again afterwards. Without Light a textured pass is unlit.
    void Draw(int frame, TShadowTint& Tint, const TModelLight* Light = nullptr) const;
    void Draw(int frame) const;
    // The shaded pass: the pass of a model without a skin (UntexturedColour lit by Light, see
    // Draw), whether or not a skin is held, so that the form shows without it. Binds no texture;
    // Tint records what the textured pass would have left (RecordTint), so that the next
    // shadow is tinted as in the textured view.
    void DrawShaded(int frame, TShadowTint& Tint, const TModelLight& Light) const;
    // The wireframe pass: the edges of the triangles the textured pass sends, as lines of one
    // pixel in Colour (RGB, 0..1), untextured and unlit, front faces only (the kept state's face
    // culling), and drawn nearer by a polygon offset so that they show over the textured pass
    // of the same model. Fogged as the textured pass is. Binds no texture; leaves texturing on,
    // the polygon mode filled, the offset off and the colour white.
    void DrawWireframe(int frame, const float* Colour) const;
    // The normals pass: from each vertex of the pose a line Length model units long along its
    // normal (the last Interpolate's blend of the buffers' table normals, made unit length, as a
    // lit pass takes it; none for a zero normal), in Colour (RGB, 0..1), untextured. Leaves
    // texturing on and the colour white.
    void DrawNormals(int frame, float Length, const float* Colour) const;
    // Records in Tint what the textured pass leaves for the next shadow (its skin and its last
    // corner's coordinate), without drawing: for the passes that bind no skin. Nothing for a
    // model without a skin.
    void RecordTint(TShadowTint& Tint) const;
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
    std::vector<std::uint8_t> NormalBuffers[2]; // the normal numbers of FrameBuffers' vertices
    std::vector<TVector3> Vertices;             // the blended pose
    std::vector<TTexCoord> TexCoords;           // one per stored texture-coordinate record, scaled
    std::vector<TTexCoord> CornerTexCoords;     // one per corner of the model (Corners), scaled
    // The last Interpolate: the buffer blended from, the buffer blended to, the fraction.
    struct TBlend {
        int From = 0, To = 0;
        float Fraction = 0;
    } Blend;

private:
    // The pose gathered at the corners of the model (one position per corner), in a scratch
    // array shared by every model, valid until the next call.
    const std::vector<TVector3>& CornerPositions() const;
    // Draw's pass for a model without a skin; Positions: the pose at the corners.
    void DrawUntextured(const std::vector<TVector3>& Positions, const TModelLight& Light) const;
    // Sizes the buffers for the model held (zero-filled) and scales its texture coordinates to
    // the skin held; the part of Load after the acquires.
    void FitToHeld();
};
