#include "models/q2_player.h"

#include "gl/gl_binding.h"
#include "platform/canvas.h"

#include <algorithm>
#include <cstring>

TQ2Player::TQ2Player() {
    TagBitmap.SetPixelFormat(platform::TPixelFormat::pf24bit);
}

TQ2Player::~TQ2Player() = default;

void TQ2Player::Load() {
    Body.Load();
    if (!Weapon.ModelName.empty()) Weapon.Load(); // no model name: no weapon
    Start();
    if (!TagTexture) TagTexture = TGLTexture::Create();
}

void TQ2Player::Animate(int elapsed) {
    if (TPlayerPose::Animate(elapsed) && OnAnimationEnd) OnAnimationEnd(this);
}

void TQ2Player::Reacquire() {
    for (TQ2Model* m : {&Body, &Weapon}) {
        m->Reacquire();
        Pose(*m);
    }
}

void TQ2Player::SetName(const std::string& s) {
    if (s == Name) return;
    Name = s;
    TagAlpha = 0.5f;

    // The widest tag the texture and the bitmap can take; a longer name shows its longest
    // beginning that fits (two pixels go to the margins).
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    const int maxSide =
        std::min(maxTexture > 0 ? static_cast<int>(maxTexture) : 64, platform::TBitmap::MaxSide);
    platform::TCanvas& canvas = TagBitmap.Canvas();
    // One pass over the advances finds the longest beginning that fits: a key press costs time
    // in proportion to the name's length.
    std::string text = Name;
    platform::TSize extent = canvas.TextExtent(std::string());
    std::size_t fits = 0;
    for (const unsigned char c : text) {
        const int advance = canvas.Face().Glyph(c).Advance;
        if (extent.Width + advance + 2 > maxSide) break;
        extent.Width += advance;
        ++fits;
    }
    text.resize(fits);
    const int w = extent.Width + 2;
    const int h = std::min(extent.Height + 2, maxSide);

    TagBitmap.SetWidth(NextPowerOfTwo(w));
    TagU = static_cast<float>(static_cast<double>(w) / TagBitmap.Width());
    TagBitmap.SetHeight(NextPowerOfTwo(h));
    TagV = static_cast<float>(static_cast<double>(h) / TagBitmap.Height());
    // Start from white, so nothing of an earlier, longer name can bleed into the tag's edge.
    for (int y = 0; y < TagBitmap.Height(); ++y)
        std::memset(TagBitmap.ScanLine(y), 0xFF, TagBitmap.Stride());
    canvas.TextOut(1, TagBitmap.Height() - h, text);

    if (!TagTexture) TagTexture = TGLTexture::Create(); // named before Load: never texture 0
    // Rows are padded to 4 bytes, bottom row first, blue-green-red.
    TagTexture.Upload(GL_RGB, {TagBitmap.Width(), TagBitmap.Height(), GL_BGR, 4, TagBitmap.Bits()});
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Clamped to the edge texels: the linear filter never blends in the (black) border colour,
    // which would darken the tag's left and bottom edges.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    TagWidth = static_cast<float>(w) / 4;
    TagHeight = static_cast<float>(h) / 4;
}

void TQ2Player::DrawTag() const {
    if (Name.empty()) return;
    TagTexture.Bind();
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(-TagWidth, 0, -TagHeight);
    glTexCoord2f(TagU, 0);
    glVertex3f(TagWidth, 0, -TagHeight);
    glTexCoord2f(TagU, TagV);
    glVertex3f(TagWidth, 0, TagHeight);
    glTexCoord2f(0, TagV);
    glVertex3f(-TagWidth, 0, TagHeight);
    glEnd();
}
