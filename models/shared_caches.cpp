/*
 * Keeps both caches in unique_ptrs and publishes them through raw global pointers.
 */
#include "models/shared_caches.h"

#include "models/md2.h"
#include "resources/gl_textures.h"

TSharedCaches::TSharedCaches()
    : Textures(std::make_unique<TTextureManager>()), Models(std::make_unique<TModelManager>()) {
    TextureManager = Textures.get();
    ModelManager = Models.get();
}

TSharedCaches::~TSharedCaches() {
    // Cleared before the reset, so the global doesn't dangle while the models are freed.
    ModelManager = nullptr;
    Models.reset();
    TextureManager = nullptr;
    Textures.reset();
}
