// Shared resource caches and the texture cache.
//
// TManager / TInstance: resources shared by file name and counted by holder. Acquire by name
// (GetTexture, GetModel) loads the resource on first request and returns the same instance,
// with one more reference, to every later request for the same name in any letter case; the
// holder gives each reference back with Release, and the release that brings the count to zero
// (or below) frees the instance, which removes itself from its manager's list. A manager frees
// every instance still listed, last first, when it is destroyed. Main thread only.
//
// TTextureInstance: a picture file as an OpenGL 2D texture whose sides are powers of two; the
// picture fills the top-left ScaleU x ScaleV of it, copied pixel for pixel, row 0 of the texture
// being the picture's top row, the rest white. Construction needs a current GL context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TManager;

class TInstance {
public:
    explicit TInstance(TManager* manager) : Manager(manager) {}
    // Removes the instance's pair (found by identity) from Manager's list, if it is there.
    virtual ~TInstance();
    TInstance(const TInstance&) = delete;
    TInstance& operator=(const TInstance&) = delete;

    // One reference less; frees the instance when the count reaches zero or less.
    void Release();

    TManager* Manager = nullptr;
    std::int32_t RefCount = 0;
};

class TManager {
public:
    TManager() = default;
    // Frees every instance still listed, from the last pair to the first.
    virtual ~TManager();
    TManager(const TManager&) = delete;
    TManager& operator=(const TManager&) = delete;

    // Index of the first pair whose name matches without regard to letter case, or -1.
    int IndexOf(const std::string& name) const;
    // The acquire protocol: look the name up; if absent, Load(name) constructs the instance
    // (an exception leaves the list unchanged) and it is appended; one more reference.
    template <class T, class LoadFn> T* Acquire(const std::string& name, LoadFn&& Load) {
        int i = IndexOf(name);
        if (i < 0) {
            std::unique_ptr<T> created(Load(name));
            List.emplace_back(name, created.get());
            created.release();
            i = static_cast<int>(List.size()) - 1;
        }
        TInstance* inst = List[static_cast<std::size_t>(i)].second;
        ++inst->RefCount;
        return static_cast<T*>(inst);
    }

    // Pairs of (name as first requested, instance), in the order they were added.
    std::vector<std::pair<std::string, TInstance*>> List;
};

// Letter-case-insensitive comparison of file names: ASCII folding plus the C library's
// locale rules for other bytes. True when equal.
bool SameTextLocale(const std::string& a, const std::string& b);

class TTextureInstance : public TInstance {
public:
    // Loads the picture through the picture loader and creates the texture; raises what the
    // loader raises (no texture is created then).
    TTextureInstance(TManager* manager, const std::string& fileName);
    ~TTextureInstance() override; // deletes the texture name (no effect without a context)

    std::uint32_t Texture = 0; // the OpenGL texture name
    float ScaleU = 0;          // picture width / texture width, at most 1
    float ScaleV = 0;          // picture height / texture height, at most 1
    int TextureWidth = 0;      // power-of-two sides of the texture, in texels
    int TextureHeight = 0;
};

class TTextureManager : public TManager {
public:
    TTextureInstance* GetTexture(const std::string& Name);
};

// The global texture cache: created at start-up, freed at the end (see main's start order).
extern TTextureManager* TextureManager;
void InitTextureManager();
void DoneTextureManager();

// In place, for Width x Height consecutive 3-byte pixels: swaps bytes 0 and 2 of each pixel.
void SwapRedBlue(std::uint8_t* Pixels, int Width, int Height);
