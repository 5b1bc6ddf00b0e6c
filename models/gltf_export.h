// A player (a body model and, optionally, its weapon) as a glTF 2.0 asset, every MD2 frame a
// morph target, written through tinygltf.
//
// What the asset holds:
// - one node and one mesh per model, both named as the model's file (Name), the body first; a
//   node stands at the origin, raised by the game's floor height (24 units: a player's feet,
//   the bounding box's bottom, are at y = 0);
// - each mesh one triangle primitive: a glTF vertex per distinct (vertex, texture coordinate)
//   pair of the triangles (TModelInstance::Corners, so a vertex on a texture seam becomes two),
//   the triangles wound counter-clockwise seen from their front (the order the demo draws);
//   POSITION and NORMAL of frame 0 (normals from the format's table, models/md2_normals.h),
//   TEXCOORD_0 the stored coordinate over the header's skin size (origin top-left, as glTF's);
// - one morph target per frame, target i being frame i's POSITION and NORMAL less frame 0's (so
//   target 0 is all zeros), the frames' names as the mesh's extras.targetNames; a mesh's targets
//   lie in one buffer view, frame after frame, each frame's POSITION before its NORMAL;
// - axes: the model's x (forward), y (left), z (up) become glTF's z, x, y (+Y up, the front
//   facing +Z), a rotation, so that windings and handedness keep; lengths times Scale (metres
//   a model unit; DefaultScale: 1/32, a player of 56 units about 1.75 m tall);
// - animations: for a player (Player set), one for each animation of the table
//   (player_animations.h) whose frames the body has, named as the table names it (when it has
//   none of them, as for any other model); for any other model one for each run of its frames'
//   names (models/frame_runs.h: stand01, stand02, ... give "stand", pain101 ... "pain1"). Key i at i x FrameSeconds shows frame First + i
//   alone (weight 1), LINEAR between keys, as the demo blends; a looping animation has one key
//   more, its first frame again, so that it plays round. The weapon follows the body's frames while
//   it has them: an animation past its last frame hides it (its node's scale 0, STEP), as the demo
//   does not draw it then; when any animation hides it, every animation sets that scale;
// - the skin as an unlit material (KHR_materials_unlit, the base colour texture) sampled LINEAR
//   in both directions, as the demo's textures; a model without a skin gets a plain grey one.
// The bytes depend on the inputs alone: the same models, skins and options give the same file.
#pragma once

#include "models/md2.h"
#include "platform/bitmap.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Bytes that a resize leaves uninitialised: the buffer of an asset is written once, in place,
// never filled first.
template <class T> struct TUninitialisedAllocator : std::allocator<T> {
    template <class U> struct rebind { using other = TUninitialisedAllocator<U>; };
    TUninitialisedAllocator() = default;
    template <class U> TUninitialisedAllocator(const TUninitialisedAllocator<U>&) noexcept {}
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... A> void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};
using TGltfBytes = std::vector<std::uint8_t, TUninitialisedAllocator<std::uint8_t>>;

// A .glb file in two pieces, written one after the other: Head, the file's header, its JSON
// chunk and the binary chunk's header; Bin, the binary chunk's data (the asset's buffer, padded
// to a multiple of 4 bytes), never copied into one block.
struct TGlbFile {
    std::vector<std::uint8_t> Head;
    TGltfBytes Bin;
    std::size_t Size() const { return Head.size() + Bin.size(); }
};

// One model of the asset. Model is not owned and must outlive the call; SkinPNG is the skin's
// PNG file (empty: untextured).
struct TGltfPart {
    std::string Name; // the node's and the mesh's name: the model file's leaf
    const TModelInstance* Model = nullptr;
    std::vector<std::uint8_t> SkinPNG;
};

inline constexpr float DefaultGltfScale = 1.0f / 32.0f;
inline constexpr int DefaultGltfFrameMilliseconds = 100; // the game's ten frames a second

struct TGltfOptions {
    float Scale = DefaultGltfScale;                       // metres a model unit, > 0
    int FrameMilliseconds = DefaultGltfFrameMilliseconds; // > 0
    bool Player = true; // the body is a player's: the table's animations
};

// The asset of Body and, unless Weapon.Model is null, Weapon. Binary: the .glb file, the skins
// inside it. Otherwise: the .gltf text, whose buffer is the file BinName (BinBytes receives its
// bytes) and whose skins are the files PngNames[0] (body) and PngNames[1] (weapon), names
// relative to the .gltf (the PNG bytes are the parts' SkinPNG, to be written by the caller).
// Raises platform::Exception naming Body.Name when the asset cannot be made.
TGlbFile ExportGlb(const TGltfPart& Body, const TGltfPart& Weapon, const TGltfOptions& Options);
std::string ExportGltf(const TGltfPart& Body, const TGltfPart& Weapon, const TGltfOptions& Options,
                       const std::string& BinName, const std::string (&PngNames)[2],
                       TGltfBytes& BinBytes);

// A skin as the PNG file an asset embeds, decoding to exactly Skin's pixels: an 8-bit skin (a
// PCX) as a colour-mapped PNG with its own palette, any other as RGB; libpng's fast setting
// (a file remade at will from its model). Name is for messages.
std::vector<std::uint8_t> GltfSkinPNG(const std::string& Name, const platform::TBitmap& Skin);

// The animations the asset gets for Model: name, first and last frame, and whether it loops.
struct TGltfAnimation {
    std::string Name;
    int First = 0, Last = 0;
    bool Loops = false;
};
std::vector<TGltfAnimation> GltfAnimations(const TMD2Contents& Model, bool Player);
