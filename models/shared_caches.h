// TSharedCaches: the program's two shared caches, TextureManager and ModelManager, for the life
// of one object.
//
// The constructor makes both caches and points the two globals at them; the destructor frees the
// model cache, then the texture cache (each freeing whatever it still lists, so holders give
// their references back first: the main window frees its players before), and sets the globals
// back to null. One object at a time. Making it needs no GL context; the texture cache's end
// deletes texture names, which takes effect only while the context that made them is current.
// Main thread only.
#pragma once

#include <memory>

class TTextureManager;
class TModelManager;

class TSharedCaches {
public:
    TSharedCaches();
    ~TSharedCaches();
    TSharedCaches(const TSharedCaches&) = delete;
    TSharedCaches& operator=(const TSharedCaches&) = delete;

private:
    std::unique_ptr<TTextureManager> Textures;
    std::unique_ptr<TModelManager> Models;
};
