// A glTF 2.0 asset (.glb, or .gltf with its buffers and images beside it or in data URIs) read
// through tinygltf and sampled into MD2 models: the reverse of gltf_export.h.
//
// What is read:
// - the triangle primitives of the default scene's mesh nodes (scene 0 when none is named),
//   placed by their node transforms; strips and fans are cut into triangles; points and lines
//   are refused. A node named (else whose mesh is named) "weapon" or "w_NAME", in any letter
//   case, makes the model "weapon" or "w_NAME"; every other mesh node is part of the body,
//   "tris". At most MostImportedModels models;
// - animation: node translation, rotation and scale channels, morph-target weights channels
//   (the node's, else the mesh's default weights) and skins (the joints' global matrices times
//   the inverse bind matrices, up to four JOINTS_0/WEIGHTS_0 weights a vertex, normals by the
//   inverse transpose); LINEAR (rotations slerped), STEP and CUBICSPLINE samplers;
// - axes and scale: the exact inverse of the exporter's: glTF (gx, gy, gz) becomes the model's
//   x = gz / Scale, y = gx / Scale, z = gy / Scale - 24 (Scale metres a model unit).
//
// Sampling: an animation's duration D is its samplers' largest input time; it is "closed" when
// the posed models at t = D equal those at t = 0 (every vertex within 1e-5 of the models' size,
// the diagonal of their bounds at t = 0) and so do the morph weights (within 1e-5: an exported
// animation that does not loop but ends in a frame equal to its first stays open). Without Player
// each animation, in file order, gives N = round(D x Fps) frames at t_i = i / Fps when closed, else
// N = round(D x Fps) + 1 frames at t_i = i x D / (N - 1) (at least one frame; N = 1: t = 0). With
// Player the twenty animations of the table (player_animations.h) are looked for by name and each
// fills its fixed range of N frames, at t_i = i x D / N when closed, else t_i = i x D / (N - 1);
// one that is missing fails the import, naming every one missing. Names match when equal in any
// letter case once cut to what follows the last '|' (Blender's "OBJECT|ACTION") and stripped of a
// trailing ".NNN" (Blender's copies): "stand", "Stand", "Armature|stand" and "Armature|Stand.001"
// are stand. A model without animations is one frame, the rest pose.
//
// Frame names: the animation's name after its last '|' (for Player the table's name) and its
// frame number from 1, two
// digits (three past 99), the name cut so that the whole fits MD2's 15 characters; a model
// without animations has one frame "frame01". An asset this program exported (generator
// "velkor-tool") gets its frames' names back: a frame showing one morph target alone takes that
// target's name from the mesh's extras.targetNames. A weapon model loses the frames at the end
// of the list where its node is scaled to nothing (the exporter hides it so where it has no
// frames); with Player it keeps the 173 frames before the death animations, as the game's
// weapons have them.
//
// Bounds and refusals: every index, accessor, buffer view and count is checked with 64-bit
// arithmetic before anything is read or allocated; tinygltf is handed a GLB only once its chunks
// are checked, a JSON text only once its nesting (at most 64 deep) and its buffers, views and
// images are, and it reads external files only through callbacks that refuse a name outside the
// asset's folder ('..', an absolute path, a scheme, a symbolic link) and files larger than
// MaxGltfInputBytes in all. The
// decoded accessors may not exceed 8 bytes a byte of input plus 64 MiB; the sampling may ask
// for at most MostPoseWork vertex evaluations in all (a vertex, a morph target or a joint weight
// of one vertex, a sixteenth of a node's or joint's matrix) and its frames may hold at most
// MostFrameVertices vertices (24 bytes each). A mesh node that forms a cycle or has
// two parents, a skin whose joints are not nodes, NaN or infinite values, an unsupported
// required extension (Draco, meshopt, ...), a missing buffer or image: platform::Exception
// naming the file and what is wrong. Nothing is written by this unit.
#pragma once

#include "models/gltf_export.h"
#include "models/md2_writer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int DefaultImportFps = 10;
inline constexpr int MostImportedModels = 16;
inline constexpr std::uint64_t MaxGltfInputBytes = std::uint64_t{1} << 30; // files together
inline constexpr std::uint64_t MostPoseWork = std::uint64_t{1} << 28;
inline constexpr std::uint64_t MostFrameVertices = std::uint64_t{1} << 23; // 192 MiB of frames

// The game's limits on a model, checked when the MD2 is built.
inline constexpr int MD2MostVertices = 2048, MD2MostTriangles = 4096, MD2MostFrames = 512;
inline constexpr int MD2MostSkinSide = 4096; // texture coordinates are int16 pixels

struct TGltfImportOptions {
    float Scale = DefaultGltfScale; // metres a model unit, > 0
    int Fps = DefaultImportFps;     // 1 to 1000
    bool Player = false;            // the twenty animations in their ranges
};

// A picture the asset holds: its encoded bytes and what they are.
struct TGltfPicture {
    std::vector<std::uint8_t> Bytes;
    std::string MimeType; // "image/png", "image/jpeg", or guessed from the name
    std::string Name;     // the image's uri or name, for messages
};

// One model sampled: its frames in MD2's axes and units, before quantisation.
struct TSampledModel {
    std::string Name;     // "tris", "weapon", "w_NAME"
    int Picture = -1;     // its base colour texture's picture (TImportedGltf::Pictures), or -1
    std::size_t Vertices; // per frame
    std::vector<TVector3> Positions, Normals; // frames x Vertices
    std::vector<std::string> FrameNames;
    std::vector<TTexCoord> TexCoords; // per vertex, glTF's (origin top-left, 0..1 the texture)
    // Triangles, 3 vertex numbers each, wound as MD2 stores them (the reverse of glTF's).
    std::vector<std::uint32_t> Triangles;
};

struct TImportedGltf {
    std::vector<TSampledModel> Models; // the body first when there is one
    std::vector<TGltfPicture> Pictures;
    std::vector<std::string> Warnings; // without the file's name
};

// Reads FileName (.glb or .gltf, by its first bytes) and samples it.
TImportedGltf ImportGltf(const std::string& FileName, const TGltfImportOptions& Options);
// The same from Size bytes at Data; Folder is where external files are looked for (empty: an
// external file is refused). FileName is for messages.
TImportedGltf ImportGltfBytes(const std::string& FileName, const std::uint8_t* Data,
                              std::size_t Size, const std::string& Folder,
                              const TGltfImportOptions& Options);

// The MD2 of Model with a skin of SkinWidth x SkinHeight pixels (1 to MD2MostSkinSide) named
// SkinName: per frame scale and translate from the frame's own bounds, positions to bytes,
// normals to the nearest of the 162, texture coordinates to pixels, vertices merged where their
// positions agree in every frame and texture coordinates merged where they agree. Raises
// platform::Exception naming FileName and the limit for more than MD2MostVertices vertices,
// MD2MostTriangles triangles or MD2MostFrames frames.
TMD2Description BuildMD2(const std::string& FileName, const TSampledModel& Model, int SkinWidth,
                         int SkinHeight, const std::string& SkinName);
