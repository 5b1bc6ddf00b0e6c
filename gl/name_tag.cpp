#include "gl/name_tag.h"

#include "gl/gl_binding.h"
#include "platform/canvas.h"

#include <algorithm>
#include <cstring>

TNameTag::TNameTag() {
    Bitmap.SetPixelFormat(platform::TPixelFormat::pf24bit);
}

void TNameTag::Prepare() {
    if (!Texture) Texture = TGLTexture::Create();
}

void TNameTag::SetName(const std::string& s) {
    if (s == Name) return;
    Name = s;
    Alpha = 0.5f;

    // The widest tag the texture and the bitmap can take; a longer name shows its longest
    // beginning that fits (two pixels go to the margins).
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    const int maxSide =
        std::min(maxTexture > 0 ? static_cast<int>(maxTexture) : 64, platform::TBitmap::MaxSide);
    platform::TCanvas& canvas = Bitmap.Canvas();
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

    Bitmap.SetWidth(NextPowerOfTwo(w));
    U = static_cast<float>(static_cast<double>(w) / Bitmap.Width());
    Bitmap.SetHeight(NextPowerOfTwo(h));
    V = static_cast<float>(static_cast<double>(h) / Bitmap.Height());
    // Start from white, so nothing of an earlier, longer name can bleed into the tag's edge.
    for (int y = 0; y < Bitmap.Height(); ++y)
        std::memset(Bitmap.ScanLine(y), 0xFF, Bitmap.Stride());
    canvas.TextOut(1, Bitmap.Height() - h, text);

    Prepare(); // named here when not before: never texture 0
    // Rows are padded to 4 bytes, bottom row first, blue-green-red.
    Texture.Upload(GL_RGB, {Bitmap.Width(), Bitmap.Height(), GL_BGR, 4, Bitmap.Bits()});
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Clamped to the edge texels: the linear filter never blends in the (black) border colour,
    // which would darken the tag's left and bottom edges.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    Width = static_cast<float>(w) / 4;
    Height = static_cast<float>(h) / 4;
}

void TNameTag::Draw() const {
    if (Name.empty()) return;
    Texture.Bind();
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(-Width, 0, -Height);
    glTexCoord2f(U, 0);
    glVertex3f(Width, 0, -Height);
    glTexCoord2f(U, V);
    glVertex3f(Width, 0, Height);
    glTexCoord2f(0, V);
    glVertex3f(-Width, 0, Height);
    glEnd();
}
