/*
 * Turns picture files into OpenGL textures and shares them by name. GetTexture and ReloadTexture
 * both hand Load to the base cache, which calls it only when a new instance is needed. The
 * instance's constructor then decodes the picture, pads it to power-of-two sides in memory and
 * uploads the result, so GL is touched only once the pixels are ready.
 */
#include "resources/gl_textures.h"

#include "gl/gl_binding.h"
#include "platform/bitmap.h"
#include "platform/picture.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

// ---- Textures -------------------------------------------------------------------------------

void SwapRedBlue(std::uint8_t* Pixels, int Width, int Height) {
    // Tested before the casts: a negative side would turn into a huge size_t and send the loop
    // past the buffer.
    if (Width <= 0 || Height <= 0) return;
    const std::size_t count = static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height);
    for (std::size_t i = 0; i < count; ++i)
        std::swap(Pixels[3 * i], Pixels[3 * i + 2]);
}

namespace {

// The texture image: H rows of W RGB texels, row 0 the picture's top row, each row padded to a
// multiple of 4 bytes (OpenGL's default unpack alignment); texels outside the picture white.
std::vector<std::uint8_t> BuildTextureImage(const platform::TBitmap& picture, int W, int H) {
    const int w = picture.Width();
    const int h = picture.Height();
    // For W = 2, 6 bytes of texels round up to a stride of 8; from W = 4 on, a power of two needs
    // no padding.
    const std::size_t stride = (static_cast<std::size_t>(W) * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> image(stride * static_cast<std::size_t>(H), 255);
    for (int r = 0; r < h; ++r) {
        std::uint8_t* row = image.data() + stride * static_cast<std::size_t>(r);
        const std::uint8_t* line = picture.ScanLine(r);
        if (picture.PixelFormat() == platform::TPixelFormat::pf24bit) {
            std::memcpy(row, line, static_cast<std::size_t>(w) * 3); // blue, green, red
            // One row at a time, since SwapRedBlue expects consecutive pixels and would lose step
            // at a row's padding.
            SwapRedBlue(row, w, 1);
        } else {
            const auto& palette = picture.Palette();
            for (int c = 0; c < w; ++c) {
                const platform::TPaletteEntry& e = palette[line[c]];
                row[3 * c] = e.Red;
                row[3 * c + 1] = e.Green;
                row[3 * c + 2] = e.Blue;
            }
        }
    }
    return image;
}

} // namespace

TTextureInstance::TTextureInstance(TManager* manager, const std::string& fileName)
    : TInstance(manager) {
    platform::TBitmap picture;
    platform::LoadPicture(fileName, picture); // raises before any texture exists
    const int w = picture.Width();
    const int h = picture.Height();
    // A 640 x 480 picture gets a 1024 x 512 texture, with ScaleU 0.625 and ScaleV 0.9375.
    TextureWidth = NextPowerOfTwo(w);
    TextureHeight = NextPowerOfTwo(h);
    ScaleU = static_cast<float>(static_cast<long double>(w) / TextureWidth);
    ScaleV = static_cast<float>(static_cast<long double>(h) / TextureHeight);
    const std::vector<std::uint8_t> image = BuildTextureImage(picture, TextureWidth, TextureHeight);

    Texture = TGLTexture::Create();
    Texture.Upload(3, {TextureWidth, TextureHeight, GL_RGB, 4, image.data()});
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // GL's default minifying filter reads mipmaps; GL_LINEAR needs only the base level.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}

TTextureInstance* TTextureManager::GetTexture(const std::string& Name) {
    return Acquire<TTextureInstance>(Name, [this](const std::string& n) { return Load(n); });
}

bool TTextureManager::ReloadTexture(const std::string& Name) {
    return Reload(Name, [this](const std::string& n) { return Load(n); });
}

// The manager passed here is the one the instance's Release later asks to unlist it.
std::unique_ptr<TTextureInstance> TTextureManager::Load(const std::string& Name) {
    return std::make_unique<TTextureInstance>(this, Name);
}

TTextureManager* TextureManager = nullptr;
