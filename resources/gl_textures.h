// The texture cache, on the shared caches of cache.h.
//
// TTextureInstance: a picture file as an OpenGL 2D texture whose sides are powers of two; the
// picture fills the top-left ScaleU x ScaleV of it, copied pixel for pixel, row 0 of the texture
// being the picture's top row, the rest white. Construction needs a current GL context and
// leaves the texture bound; the texture goes with the instance (under the rule of gl/texture.h).
#pragma once

#include "gl/texture.h"
#include "resources/cache.h"

#include <cstdint>
#include <memory>
#include <string>

class TTextureInstance : public TInstance {
public:
    // Loads the picture through the picture loader and creates the texture; raises what the
    // loader raises (no texture is created then).
    TTextureInstance(TManager* manager, const std::string& fileName);

    TGLTexture Texture;   // the picture's texture
    float ScaleU = 0;     // picture width / texture width, at most 1
    float ScaleV = 0;     // picture height / texture height, at most 1
    int TextureWidth = 0; // power-of-two sides of the texture, in texels
    int TextureHeight = 0;
};

class TTextureManager : public TManager {
public:
    TTextureInstance* GetTexture(const std::string& Name);
    // The picture listed as Name loaded afresh into a new texture in place of the old one
    // (TManager::Reload): false when Name is not listed; the loader's exception leaves the old
    // one listed. Needs a current GL context.
    bool ReloadTexture(const std::string& Name);

private:
    std::unique_ptr<TTextureInstance> Load(const std::string& Name);
};

// The program's texture cache while a TSharedCaches lives (models/shared_caches.h), else null.
// Not owned.
extern TTextureManager* TextureManager;

// In place, for Width x Height consecutive 3-byte pixels: swaps bytes 0 and 2 of each pixel.
void SwapRedBlue(std::uint8_t* Pixels, int Width, int Height);
