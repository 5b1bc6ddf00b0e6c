// TGLTexture: the one owner of an OpenGL 2D texture name, and the one way texels go into it.
//
// Contract:
// - Move-only. A handle holds one texture name or none (made empty, moved from or Reset). Only
//   the handle that holds a name deletes it: a moved-from handle deletes nothing.
// - Create() asks the current context for a new name and remembers that context; a context
//   must be current.
// - The name is deleted (by the destructor, Reset, or a move assigned over it) only while the
//   context it was made in is current. Otherwise GL is not called at all: with no context
//   current, or with another one current (tests make a context per test; the program frees its
//   texture cache after the window's context is gone), the name is left to its own context, which
//   frees its textures when it is destroyed. A context made after another was destroyed may
//   pass for it (see platform::CurrentGLContext), so free a handle before making a new context.
// - Upload and UploadPart bind the texture to GL_TEXTURE_2D, leave it bound, and read the
//   texels with the unpack pixel store set for them alone (TTexels::RowAlignment, no row length,
//   no skipped rows or pixels, no byte swapping, most significant bit first); the caller's pixel
//   store is put back afterwards. Sampling parameters (filters, wrapping) are the caller's:
//   glTexParameteri after Bind or an upload.
// Main thread only, with the handle's context current for everything but deletion.
#pragma once

#include <cstdint>

// The smallest power of two that is not below Value, found by doubling from 1: 0, 1 and
// negative values give 1, 256 gives 256, 640 gives 1024. Defined for Value up to 2^30.
constexpr int NextPowerOfTwo(int Value) {
    int result = 1;
    while (result < Value)
        result *= 2;
    return result;
}

// A rectangle of texels in memory: Height rows of Width texels of Format (GL_RGB, GL_BGR,
// GL_ALPHA, ...; one unsigned byte per component), the first row the one at the lowest t.
struct TTexels {
    int Width = 0, Height = 0;
    std::uint32_t Format = 0;
    int RowAlignment = 4;       // each row starts at a multiple of this many bytes: 1, 2, 4 or 8
    const void* Data = nullptr; // null: Upload only sizes the level, its texels undefined
};

class TGLTexture {
public:
    TGLTexture() = default; // holds no name
    static TGLTexture Create();
    ~TGLTexture() { Reset(); }
    TGLTexture(TGLTexture&& Other) noexcept;
    TGLTexture& operator=(TGLTexture&& Other) noexcept;
    TGLTexture(const TGLTexture&) = delete;
    TGLTexture& operator=(const TGLTexture&) = delete;

    // The GL name, 0 when none is held.
    std::uint32_t Name() const { return TextureName; }
    explicit operator bool() const { return TextureName != 0; }
    // Deletes the name held (under the rule above) and holds none.
    void Reset();

    // Binds the texture to GL_TEXTURE_2D.
    void Bind() const;
    // Level 0 becomes Texels, stored as InternalFormat (GL_RGB, GL_ALPHA, 3, ...).
    void Upload(std::int32_t InternalFormat, const TTexels& Texels);
    // The texels of level 0 from (X, Y) on, Texels' width by its height, become Texels.
    void UploadPart(int X, int Y, const TTexels& Texels);

private:
    std::uint32_t TextureName = 0;
    const void* Context = nullptr; // the context the name belongs to
};
