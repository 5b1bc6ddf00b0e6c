#include "models/q2_model.h"

#include "gl/gl_binding.h"

#include <algorithm>
#include <cstddef>

TQ2Model::~TQ2Model() {
    FreeResources();
}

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
    Skin.Reset(TextureManager->GetTexture(SkinName));
    Model.Reset(ModelManager->GetModel(ModelName));

    const std::size_t n =
        Model->FrameCount() > 0 ? static_cast<std::size_t>(Model->VertexCount()) : 0;
    for (auto& buffer : FrameBuffers)
        buffer.assign(n, TVector3{});
    Vertices.assign(n, TVector3{});
    TexCoords.assign(static_cast<std::size_t>(std::max(Model->StoredTexCoordCount, 0)),
                     TTexCoord{});

    const float scaleS = Skin->ScaleU * Model->InvSkinWidth;
    const float scaleT = Skin->ScaleV * Model->InvSkinHeight;
    for (std::size_t i = 0; i < TexCoords.size(); ++i) {
        const TSkinCoord& stored = Model->StoredTexCoord(static_cast<int>(i));
        TexCoords[i].s = static_cast<float>(stored.s) * scaleS;
        TexCoords[i].t = static_cast<float>(stored.t) * scaleT;
    }
}

int TQ2Model::FrameCount() const {
    return Model ? Model->FrameCount() : 0;
}

void TQ2Model::CopyFrame(int buffer, int frame) {
    if (buffer < 0 || buffer > 1 || frame < 0 || frame >= FrameCount()) return;
    auto& target = FrameBuffers[buffer];
    const std::size_t n = std::min(target.size(), static_cast<std::size_t>(Model->VertexCount()));
    std::copy_n(Model->Frame(frame), n, target.begin());
}

void TQ2Model::Interpolate(int from, int to, float fraction) {
    if (from < 0 || from > 1 || to < 0 || to > 1) return;
    const TVector3* a = FrameBuffers[from].data();
    const TVector3* b = FrameBuffers[to].data();
    const std::size_t n =
        std::min({Vertices.size(), FrameBuffers[from].size(), FrameBuffers[to].size()});
    const double f = fraction;
    TVector3* out = Vertices.data();
    for (std::size_t i = 0; i < n; ++i) {
        out[i].x = static_cast<float>(a[i].x + (double{b[i].x} - a[i].x) * f);
        out[i].y = static_cast<float>(a[i].y + (double{b[i].y} - a[i].y) * f);
        out[i].z = static_cast<float>(a[i].z + (double{b[i].z} - a[i].z) * f);
    }
}

void TQ2Model::FreeResources() {
    Skin.Reset();
    Model.Reset();
    TexCoords.clear();
}

namespace {

// Per-corner copies of the pose (and texture coordinates) in the order the triangles are sent,
// rebuilt for every pass: the pose changes every frame, and one glDrawArrays of gathered
// corners costs far less than a glArrayElement per corner. Shared by every model; main thread.
struct TCornerScratch {
    std::vector<TVector3> Positions;
    std::vector<TTexCoord> Coords;
};

TCornerScratch& Scratch() {
    static TCornerScratch scratch;
    return scratch;
}

} // namespace

void TQ2Model::Draw(int frame) const {
    if (frame < 0 || frame >= FrameCount() || !Skin) return;
    // Every triangle in the reverse of its stored corner order: 2, 1, 0.
    const std::size_t corners = static_cast<std::size_t>(std::max(Model->TriangleCount, 0)) * 3;
    TCornerScratch& scratch = Scratch();
    scratch.Positions.resize(corners);
    scratch.Coords.resize(corners);
    std::size_t c = 0;
    for (int i = 0; i < Model->TriangleCount; ++i) {
        const TModelTriangle& tri = Model->Triangle(i);
        for (int k = 2; k >= 0; --k, ++c) {
            scratch.Positions[c] = Vertices[static_cast<std::size_t>(tri.Vertex[k])];
            scratch.Coords[c] = TexCoords[static_cast<std::size_t>(tri.TexCoord[k])];
        }
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, Skin->Texture);
    glColor3f(1, 1, 1);
    if (corners == 0) return;
    glVertexPointer(3, GL_FLOAT, sizeof(TVector3), scratch.Positions.data());
    glTexCoordPointer(2, GL_FLOAT, sizeof(TTexCoord), scratch.Coords.data());
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(corners));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    // The current texture coordinate ends as the last corner's, as if sent one by one: the
    // next shadow pass is tinted by the texel there.
    glTexCoord2f(scratch.Coords[corners - 1].s, scratch.Coords[corners - 1].t);
}

void TQ2Model::DrawShadow(int frame) const {
    if (frame < 0 || frame >= FrameCount()) return;
    // Every triangle in its stored corner order: 0, 1, 2; no texture coordinates.
    const std::size_t corners = static_cast<std::size_t>(std::max(Model->TriangleCount, 0)) * 3;
    TCornerScratch& scratch = Scratch();
    scratch.Positions.resize(corners);
    std::size_t c = 0;
    for (int i = 0; i < Model->TriangleCount; ++i) {
        const TModelTriangle& tri = Model->Triangle(i);
        for (int k = 0; k < 3; ++k, ++c)
            scratch.Positions[c] = Vertices[static_cast<std::size_t>(tri.Vertex[k])];
    }
    glColor3f(0, 0, 0.8f);
    if (corners == 0) return;
    glVertexPointer(3, GL_FLOAT, sizeof(TVector3), scratch.Positions.data());
    glEnableClientState(GL_VERTEX_ARRAY);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(corners));
    glDisableClientState(GL_VERTEX_ARRAY);
}
