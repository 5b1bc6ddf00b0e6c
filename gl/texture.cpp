/*
 * Keeps an OpenGL 2D texture name together with the context it was made in, and sends texels to
 * its level 0. Create records both, the moves hand both over and leave the source empty, and Reset
 * compares the recorded context with the current one before deleting. Both uploads bind first,
 * then run their GL call inside Unpack.
 */
#include "gl/texture.h"

#include "gl/gl_binding.h"
#include "platform/gl_current.h"

#include <utility>

namespace {

// Runs Send, the one call that reads Texels from memory, with the unpack pixel store set for
// them alone; the caller's pixel store is put back afterwards.
template <class SendFn> void Unpack(const TTexels& Texels, SendFn&& Send) {
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // With alignment 4, a GL_ALPHA row of 5 texels takes 8 bytes; a wrong value would skew the
    // rows after the first.
    glPixelStorei(GL_UNPACK_ALIGNMENT, Texels.RowAlignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    Send();
    glPopClientAttrib();
}

} // namespace

TGLTexture TGLTexture::Create() {
    TGLTexture t;
    GLuint name = 0;
    glGenTextures(1, &name);
    t.TextureName = name;
    t.Context = platform::CurrentGLContext();
    return t;
}

TGLTexture::TGLTexture(TGLTexture&& Other) noexcept
    : TextureName(std::exchange(Other.TextureName, 0)),
      Context(std::exchange(Other.Context, nullptr)) {}

TGLTexture& TGLTexture::operator=(TGLTexture&& Other) noexcept {
    // Without this test a self-move would delete the name in Reset and keep nothing.
    if (this != &Other) {
        Reset();
        TextureName = std::exchange(Other.TextureName, 0);
        Context = std::exchange(Other.Context, nullptr);
    }
    return *this;
}

void TGLTexture::Reset() {
    // Both fields are emptied before the test, so a second Reset does nothing.
    const GLuint name = std::exchange(TextureName, 0);
    const void* context = std::exchange(Context, nullptr);
    if (name != 0 && context != nullptr && platform::CurrentGLContext() == context)
        glDeleteTextures(1, &name);
}

void TGLTexture::Bind() const {
    glBindTexture(GL_TEXTURE_2D, TextureName);
}

void TGLTexture::Upload(std::int32_t InternalFormat, const TTexels& Texels) {
    Bind();
    Unpack(Texels, [&] {
        glTexImage2D(GL_TEXTURE_2D, 0, InternalFormat, Texels.Width, Texels.Height, 0,
                     Texels.Format, GL_UNSIGNED_BYTE, Texels.Data);
    });
}

// Level 0 must already have been sized by Upload: this replaces texels and allocates nothing.
void TGLTexture::UploadPart(int X, int Y, const TTexels& Texels) {
    Bind();
    Unpack(Texels, [&] {
        glTexSubImage2D(GL_TEXTURE_2D, 0, X, Y, Texels.Width, Texels.Height, Texels.Format,
                        GL_UNSIGNED_BYTE, Texels.Data);
    });
}
