/*
 * Holds one MD2 model and its skin for one user, blends two decoded frames into a pose and sends
 * that pose to fixed-function OpenGL in several kinds of pass. Load or Replace acquires the
 * references and FitToHeld sizes the buffers; CopyFrame then fills a buffer, and Interpolate
 * writes Vertices and notes the blend that the lit and normals passes reuse. The frame number
 * given to a pass is only checked against the range: what appears is the pose last interpolated.
 * Corner positions and colours go through static scratch arrays, so GL has to read them before
 * another model is drawn.
 */
#include "models/q2_model.h"

#include "gl/gl_binding.h"
#include "models/md2_normals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

TQ2Model::~TQ2Model() {
    FreeResources();
}

// Setting the name already stored keeps what is held. A different one empties both holders, so
// FrameCount gives 0 and the passes return early until the next Load.
void TQ2Model::SetModel(const std::string& name) {
    if (name != ModelName) FreeResources();
    ModelName = name;
}

void TQ2Model::SetSkin(const std::string& name) {
    if (name != SkinName) FreeResources();
    SkinName = name;
}

void TQ2Model::Load() {
    // A repeated Load must not strand the references of the first one.
    FreeResources();
    if (!SkinName.empty()) Skin.Reset(TextureManager->GetTexture(SkinName));
    // If this throws, Skin stays set while Model is null; the frame count is then 0, so the passes
    // still draw nothing.
    Model.Reset(ModelManager->GetModel(ModelName));
    FitToHeld();
}

void TQ2Model::Reacquire() {
    // The arguments alias the members that Replace assigns to; self-assignment of a std::string
    // leaves it intact.
    Replace(ModelName, SkinName);
}

void TQ2Model::Replace(const std::string& ModelFile, const std::string& SkinFile) {
    TCacheRef<TTextureInstance> skin;
    skin.Reset(TextureManager->GetTexture(SkinFile));
    TCacheRef<TModelInstance> model;
    // No member has been written yet, so an exception here only unwinds the local holders.
    model.Reset(ModelManager->GetModel(ModelFile));
    ModelName = ModelFile;
    SkinName = SkinFile;
    // The new references first, then the old ones go (with the moved-from holders).
    std::swap(Skin, skin);
    std::swap(Model, model);
    // Reads the holders just swapped in; the old references live on in the locals until this
    // function returns.
    FitToHeld();
}

// Needs a model held, as Model is dereferenced at once; Skin may be null.
void TQ2Model::FitToHeld() {
    // A model without frames gets empty pose buffers whatever vertex count it states.
    const std::size_t n =
        Model->FrameCount() > 0 ? static_cast<std::size_t>(Model->VertexCount()) : 0;
    for (auto& buffer : FrameBuffers)
        buffer.assign(n, TVector3{});
    for (auto& buffer : NormalBuffers)
        buffer.assign(n, 0);
    Vertices.assign(n, TVector3{});
    // The clamp comes before the cast: a negative count would otherwise turn into a huge unsigned
    // size.
    TexCoords.assign(static_cast<std::size_t>(std::max(Model->StoredTexCoordCount, 0)),
                     TTexCoord{});
    // Emptied before the early return, so that coordinates scaled for an earlier skin do not
    // outlive it.
    CornerTexCoords.clear();
    if (!Skin) return; // drawn untextured: no coordinates to scale

    // With ScaleU 0.78125 and InvSkinWidth 1/200, a stored s of 100 becomes 100 x 0.78125 / 200 =
    // 0.390625.
    const float scaleS = Skin->ScaleU * Model->InvSkinWidth;
    const float scaleT = Skin->ScaleV * Model->InvSkinHeight;
    for (std::size_t i = 0; i < TexCoords.size(); ++i) {
        const TSkinCoord& stored = Model->StoredTexCoord(static_cast<int>(i));
        TexCoords[i].s = static_cast<float>(stored.s) * scaleS;
        TexCoords[i].t = static_cast<float>(stored.t) * scaleT;
    }
    // Filled in the order of Model->Corners, the order CornerPositions also uses, so one index
    // from TexturedIndices picks a matching position and coordinate.
    CornerTexCoords.reserve(Model->Corners.size());
    for (const TModelCorner& corner : Model->Corners)
        CornerTexCoords.push_back(TexCoords[corner.TexCoord]);
}

int TQ2Model::FrameCount() const {
    return Model ? Model->FrameCount() : 0;
}

int TQ2Model::TriangleCount() const {
    return Model ? Model->TriangleCount : 0;
}

void TQ2Model::CopyFrame(int buffer, int frame) {
    // FrameCount is 0 without a model, so the frame test also guards the Model dereferences below.
    if (buffer < 0 || buffer > 1 || frame < 0 || frame >= FrameCount()) return;
    auto& target = FrameBuffers[buffer];
    // Copies no more than the buffer was sized for; the buffers are not resized here.
    const std::size_t n = std::min(target.size(), static_cast<std::size_t>(Model->VertexCount()));
    std::copy_n(Model->Frame(frame), n, target.begin());
    std::copy_n(Model->FrameNormals(frame), std::min(n, NormalBuffers[buffer].size()),
                NormalBuffers[buffer].begin());
}

void TQ2Model::Interpolate(int from, int to, float fraction) {
    if (from < 0 || from > 1 || to < 0 || to > 1) return;
    // Stored only after the index checks, because CornerColours and DrawNormals use From and To
    // directly as indices into NormalBuffers.
    Blend = {from, to, fraction};
    const TVector3* a = FrameBuffers[from].data();
    const TVector3* b = FrameBuffers[to].data();
    const std::size_t n =
        std::min({Vertices.size(), FrameBuffers[from].size(), FrameBuffers[to].size()});
    const double f = fraction;
    TVector3* out = Vertices.data();
    for (std::size_t i = 0; i < n; ++i) {
        // double{...} lifts the whole expression to double. With a = 2 and b = 6, a fraction of
        // 0.25 gives 3; the fraction is not clamped, so 1.5 gives 8.
        out[i].x = static_cast<float>(a[i].x + (double{b[i].x} - a[i].x) * f);
        out[i].y = static_cast<float>(a[i].y + (double{b[i].y} - a[i].y) * f);
        out[i].z = static_cast<float>(a[i].z + (double{b[i].z} - a[i].z) * f);
    }
}

// Also runs with nothing held, as at the start of a first Load. The coordinates go too, since they
// carry the scale of the skin released.
void TQ2Model::FreeResources() {
    Skin.Reset();
    Model.Reset();
    TexCoords.clear();
    CornerTexCoords.clear();
}

namespace {

// Red and green are 0, so only the texel's blue matters: a blue of 0.5 gives 0.4.
constexpr float ShadowColour[3] = {0, 0, 0.8f}; // modulated by the tint's texel

} // namespace

TShadowTint BoundShadowTint() {
    GLint texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    // GL writes four values here (s, t, r, q), so the array needs room for all four although only
    // s and t are kept.
    float coord[4] = {};
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, coord);
    return {static_cast<std::uint32_t>(texture), {coord[0], coord[1]}};
}

void SetShadowPassState(const TShadowTint& Tint) {
    glBindTexture(GL_TEXTURE_2D, Tint.Texture);
    // With no coordinate array enabled, this current coordinate applies to every vertex of the
    // shadow, which therefore takes one texel's tint throughout.
    glTexCoord2f(Tint.Coord.s, Tint.Coord.t);
    glColor3fv(ShadowColour);
}

void SetTexturedPassState(std::uint32_t Skin) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, Skin);
    // White leaves the skin's texels unchanged when they are modulated by the current colour.
    glColor3f(1, 1, 1);
}

namespace {

// The pose at the model's corners, rebuilt for every textured pass (the pose changes every
// frame); one vertex per corner, so that the rasteriser shades each corner once. Shared by every
// model; main thread.
std::vector<TVector3>& CornerScratch() {
    static std::vector<TVector3> positions;
    return positions;
}

// The colours of a lit pass, RGBA: one per vertex (Shades), then one per corner (Colours). Shared
// by every model; main thread.
struct TLightScratch {
    std::vector<std::uint8_t> Shades;
    std::vector<std::array<std::uint8_t, 4>> Colours;
};
TLightScratch& LightScratch() {
    static TLightScratch scratch;
    return scratch;
}

// The grey level (0..255) of a vertex of normal N (any length) under Light; a zero normal (two
// opposite normals blended half way) takes the ambient floor.
std::uint8_t Shade(const TVector3& N, const TModelLight& Light) {
    const double length = std::sqrt(double{N.x} * N.x + double{N.y} * N.y + double{N.z} * N.z);
    const double facing =
        length > 0
            ? (N.x * Light.Direction.x + N.y * Light.Direction.y + N.z * Light.Direction.z) / length
            : 0;
    // Sides facing away count as 0. With Ambient 0.4, a facing of 0 gives 102, 0.25 gives 0.55 and
    // so 140, and 1 gives 255. The clamp keeps the result within a byte even if Ambient lies
    // outside 0..1.
    const double level = Light.Ambient + (1 - Light.Ambient) * std::max(facing, 0.0);
    return static_cast<std::uint8_t>(std::lround(255 * std::clamp(level, 0.0, 1.0)));
}

// The colour of each corner of Model's mesh under Light: the grey its vertex's normal gives,
// blended between the buffers as the last Interpolate blended the positions, times Colour (RGB,
// 0..1; white for a skin's pass). Valid until the next call.
const std::array<std::uint8_t, 4>* CornerColours(const TQ2Model& Model, const TModelLight& Light,
                                                 const float* Colour = nullptr) {
    // Works in two steps: one grey per vertex, then a copy per corner, so a vertex shared by
    // several corners is shaded once.
    TLightScratch& light = LightScratch();
    const std::vector<std::uint8_t>& a = Model.NormalBuffers[Model.Blend.From];
    const std::vector<std::uint8_t>& b = Model.NormalBuffers[Model.Blend.To];
    const std::size_t n = std::min(a.size(), b.size());
    const float f = Model.Blend.Fraction;
    light.Shades.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const TVector3& na = MD2Normals[a[i]];
        const TVector3& nb = MD2Normals[b[i]];
        light.Shades[i] = Shade(
            {na.x + (nb.x - na.x) * f, na.y + (nb.y - na.y) * f, na.z + (nb.z - na.z) * f}, Light);
    }
    const std::vector<TModelCorner>& corners = Model.Model->Corners;
    light.Colours.resize(corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i) {
        // A corner whose vertex has no shade is drawn at full level.
        const std::uint8_t level = corners[i].Vertex < n ? light.Shades[corners[i].Vertex] : 255;
        if (!Colour) {
            light.Colours[i] = {level, level, level, 255};
            continue;
        }
        std::array<std::uint8_t, 4>& c = light.Colours[i];
        // A level of 102 under a colour component of 0.75 gives 76.5, which rounds to 77.
        for (int k = 0; k < 3; ++k)
            c[static_cast<std::size_t>(k)] =
                static_cast<std::uint8_t>(std::lround(level * Colour[k]));
        c[3] = 255;
    }
    return light.Colours.data();
}

} // namespace

void TQ2Model::Draw(int frame) const {
    // The record is dropped on return, but the skin and coordinate stay current in GL.
    TShadowTint left;
    Draw(frame, left);
}

const std::vector<TVector3>& TQ2Model::CornerPositions() const {
    const std::vector<TModelCorner>& corners = Model->Corners;
    std::vector<TVector3>& positions = CornerScratch();
    // The array only grows, so after a larger model it holds stale positions past this model's
    // corner count.
    if (positions.size() < corners.size()) positions.resize(corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i)
        positions[i] = Vertices[corners[i].Vertex];
    return positions;
}

void TQ2Model::RecordTint(TShadowTint& Tint) const {
    if (!Model || !Skin) return;
    // Recorded even when the model has no triangles, as in Draw; the coordinate then keeps its
    // earlier value.
    Tint.Texture = Skin->Texture.Name();
    const std::vector<std::uint32_t>& indices = Model->TexturedIndices;
    if (!indices.empty() && indices.back() < CornerTexCoords.size())
        Tint.Coord = CornerTexCoords[indices.back()];
}

void TQ2Model::DrawShaded(int frame, TShadowTint& Tint, const TModelLight& Light) const {
    if (frame < 0 || frame >= FrameCount()) return;
    // DrawUntextured does not look at the skin, so this works with or without one.
    DrawUntextured(CornerPositions(), Light);
    RecordTint(Tint);
}

void TQ2Model::DrawWireframe(int frame, const float* Colour) const {
    if (frame < 0 || frame >= FrameCount()) return;
    const std::vector<std::uint32_t>& indices = Model->TexturedIndices;
    // Returns before any state is changed, so there is nothing to restore.
    if (indices.empty()) return;
    glDisable(GL_TEXTURE_2D);
    glColor3fv(Colour);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glEnable(GL_POLYGON_OFFSET_LINE);
    glPolygonOffset(-1, -1);
    glVertexPointer(3, GL_FLOAT, sizeof(TVector3), CornerPositions().data());
    glEnableClientState(GL_VERTEX_ARRAY);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT,
                   indices.data());
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_POLYGON_OFFSET_LINE);
    // Polygon mode is global GL state: left at GL_LINE, later passes would come out as outlines
    // too.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
}

void TQ2Model::DrawNormals(int frame, float Length, const float* Colour) const {
    if (frame < 0 || frame >= FrameCount()) return;
    // Blend starts as buffer 0 to buffer 0, so the indices are valid before the first Interpolate.
    const std::vector<std::uint8_t>& a = NormalBuffers[Blend.From];
    const std::vector<std::uint8_t>& b = NormalBuffers[Blend.To];
    const std::size_t n = std::min({a.size(), b.size(), Vertices.size()});
    static std::vector<TVector3> lines; // shared by every model; main thread
    // Keeps the capacity, so repeated calls seldom allocate.
    lines.clear();
    lines.reserve(2 * n);
    const float f = Blend.Fraction;
    for (std::size_t i = 0; i < n; ++i) {
        const TVector3& na = MD2Normals[a[i]];
        const TVector3& nb = MD2Normals[b[i]];
        const TVector3 d{na.x + (nb.x - na.x) * f, na.y + (nb.y - na.y) * f,
                         na.z + (nb.z - na.z) * f};
        const double length = std::sqrt(double{d.x} * d.x + double{d.y} * d.y + double{d.z} * d.z);
        // Opposite normals blended half way cancel out; skipping them avoids a division by zero.
        if (length <= 0) continue;
        // Scales the blended normal to the wanted length: one 0.5 long with Length 4 gives k = 8.
        const auto k = static_cast<float>(Length / length);
        const TVector3& v = Vertices[i];
        lines.push_back(v);
        lines.push_back({v.x + d.x * k, v.y + d.y * k, v.z + d.z * k});
    }
    if (lines.empty()) return;
    glDisable(GL_TEXTURE_2D);
    glColor3fv(Colour);
    glVertexPointer(3, GL_FLOAT, sizeof(TVector3), lines.data());
    glEnableClientState(GL_VERTEX_ARRAY);
    glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(lines.size()));
    glDisableClientState(GL_VERTEX_ARRAY);
    glEnable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
}

void TQ2Model::Draw(int frame, TShadowTint& Tint, const TModelLight* Light) const {
    if (frame < 0 || frame >= FrameCount()) return;
    // Gathered before the skin is tested, since both branches send it.
    const std::vector<TVector3>& positions = CornerPositions();
    if (!Skin) {
        DrawUntextured(positions, Light ? *Light : UntexturedLight);
        return;
    }
    SetTexturedPassState(Skin->Texture.Name());
    Tint.Texture = Skin->Texture.Name();
    const std::vector<std::uint32_t>& indices = Model->TexturedIndices;
    if (indices.empty()) return;
    if (Light) {
        // GL keeps only the address and reads the colours in glDrawElements, so CornerColours must
        // not run again before then.
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, CornerColours(*this, *Light));
        glEnableClientState(GL_COLOR_ARRAY);
    }
    glVertexPointer(3, GL_FLOAT, sizeof(TVector3), positions.data());
    glTexCoordPointer(2, GL_FLOAT, sizeof(TTexCoord), CornerTexCoords.data());
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT,
                   indices.data());
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    if (Light) {
        glDisableClientState(GL_COLOR_ARRAY);
        glColor3f(1, 1, 1); // the colour array leaves the current colour undefined
    }
    // The current texture coordinate ends as the last corner's, as if sent one by one: the
    // next shadow pass is tinted by the texel there.
    Tint.Coord = CornerTexCoords[indices.back()];
    // Drawing with a coordinate array enabled leaves the current coordinate undefined, so it is
    // set explicitly.
    glTexCoord2f(Tint.Coord.s, Tint.Coord.t);
}

void TQ2Model::DrawUntextured(const std::vector<TVector3>& Positions,
                              const TModelLight& Light) const {
    const std::vector<std::uint32_t>& indices = Model->TexturedIndices;
    glDisable(GL_TEXTURE_2D);
    if (!indices.empty()) {
        // These colours already include UntexturedColour, and the array overrides the current
        // colour while enabled.
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, CornerColours(*this, Light, UntexturedColour));
        glVertexPointer(3, GL_FLOAT, sizeof(TVector3), Positions.data());
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_VERTEX_ARRAY);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT,
                       indices.data());
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
    }
    // Outside the branch because texturing was switched off even for a model with no triangles.
    glEnable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
}

void TQ2Model::DrawShadow(int frame) const {
    if (frame < 0 || frame >= FrameCount()) return;
    // Set before the test for triangles and not put back to white, so a later pass has to set its
    // own colour.
    glColor3fv(ShadowColour);
    const std::vector<std::uint32_t>& indices = Model->ShadowIndices;
    if (indices.empty()) return;
    // ShadowIndices number vertices, not corners, so they must go with Vertices and not with the
    // gathered corner positions.
    glVertexPointer(3, GL_FLOAT, sizeof(TVector3), Vertices.data());
    glEnableClientState(GL_VERTEX_ARRAY);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT,
                   indices.data());
    glDisableClientState(GL_VERTEX_ARRAY);
}
